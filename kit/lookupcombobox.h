#pragma once

#include <QComboBox>
#include <functional>
#include <optional>

// A drop-down list of names in which typing the first letters of a name, in any case,
// picks it. A pause of more than two seconds starts a new word; Backspace or Escape empties it.
class LookupComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit LookupComboBox(QWidget* parent = nullptr);

    const QString& typed() const { return typed_; }
    // Milliseconds on a monotonic clock; a test may replace it.
    std::function<qint64()> clock;

    static constexpr qint64 kPauseMs = 2000;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QString typed_;
    std::optional<qint64> lastKey_;
};
