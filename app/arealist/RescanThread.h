// The background count of every listed area.
#pragma once

#include <QThread>
#include <atomic>

namespace kestro {

class TFormMain;

// Counts all rows of the area window, then brings their cells and marks up to date. Every read
// and change of the list happens on the user-interface thread, handed over synchronously. Of
// two threads started together only one works (RescanBusy); the other ends at once.
class TRescanThread : public QThread {
    Q_OBJECT
public:
    explicit TRescanThread(TFormMain* form);

    // How many threads did the work since the program started (the others ended at once).
    static std::atomic<int> WorkedRuns;

protected:
    void run() override;

private:
    TFormMain* form_;
};

}  // namespace kestro
