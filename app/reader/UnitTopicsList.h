// The topic window: one window for the program with the reply tree of the area of the reader that
// built it, kept until a reader window closes.
#pragma once

#include <QDialog>
#include <QPointer>
#include <vector>

#include "TopicTree.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace kestro {

class TAppSession;

// What the topic window asks of the reader whose area it shows.
class TTopicsReader {
public:
    // The reader's window: the topic window opens over it, a base error shows over it, and the
    // tree is forgotten when it goes.
    virtual QWidget* ReaderWindow() = 0;
    // The reader's open base, whose reply tree the window shows.
    virtual ftn::TMsgBase& ReaderBase() = 0;
    // Shows message `no` of that base and brings the reader to the front.
    virtual void ShowTopic(int no) = 0;

protected:
    ~TTopicsReader() = default;
};

class TFormTopicsList : public QDialog {
    Q_OBJECT
public:
    explicit TFormTopicsList(QWidget* parent = nullptr);

    QTreeWidget* TreeTopics;

    // Replaces the tree by `nodes` (parents before their children), built by `builder`.
    void Fill(const std::vector<TTopicNode>& nodes, TTopicsReader* builder);
    // Empties the tree (a reader window closed).
    void Clear();
    bool HasNodes() const;
    // The reader whose area the tree shows; null when none or when it closed.
    TTopicsReader* Builder() const { return builderWindow_ ? builder_ : nullptr; }
    // The message number a node carries.
    static int MsgNoOf(const QTreeWidgetItem* item);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Closes the window and shows the node's message in the reader that built the tree.
    void Choose(QTreeWidgetItem* item);

    TTopicsReader* builder_ = nullptr;
    QPointer<QWidget> builderWindow_;
};

// The session's one topic window, created at the first use and kept until the session ends.
TFormTopicsList* FormTopicsList(TAppSession& session);

// The reader's ActionTopicsList: builds the tree of the reader's area unless the window already
// holds one, then shows the window. A base error is shown in an error box.
void ShowTopicsList(TAppSession& session, TTopicsReader& reader);

}  // namespace kestro
