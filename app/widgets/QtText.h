// Texts between the library and the windows: the library holds UTF-8 std::string, Qt QString.
#pragma once

#include <QString>
#include <string>

namespace kestro {

inline QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

inline std::string S(const QString& text)
{
    return text.toStdString();
}

}  // namespace kestro
