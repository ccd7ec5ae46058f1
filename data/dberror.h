#pragma once

#include <QString>
#include <stdexcept>

// An error of the database layer; what() carries the text shown to the user (UTF-8).
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};
