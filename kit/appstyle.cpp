#include "kit/appstyle.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTranslator>
#include <memory>

namespace appstyle {

namespace {

// Debian's fonts-wine ships Tahoma with Cyrillic outside the font path. Its bold face
// draws Cyrillic hardly heavier than the regular one, so bold is left to Qt's emboldening.
void registerTahoma()
{
    const QString file = QStringLiteral("/usr/share/wine/fonts/tahoma.ttf");
    if (QFile::exists(file))
        QFontDatabase::addApplicationFont(file);
}

void loadRussianTranslations(QApplication& app)
{
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const QString dir = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    for (const char* name : {"qtbase_ru", "qt_ru"}) {
        auto translator = std::make_unique<QTranslator>();
        if (translator->load(QString::fromLatin1(name), dir)) {
            translator->setParent(&app);
            QApplication::installTranslator(translator.release());
        }
    }
}

// Fusion, with passwords shown as "*".
class AppStyle : public QProxyStyle {
public:
    AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override
    {
        if (hint == SH_LineEdit_PasswordCharacter)
            return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QPalette lightPalette()
{
    QPalette p;
    const QColor window(245, 247, 250), text(33, 37, 41), accent(0, 120, 212);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, Qt::white);
    p.setColor(QPalette::AlternateBase, QColor(240, 243, 247));
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(250, 251, 252));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::ToolTipBase, Qt::white);
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(150, 150, 150));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(150, 150, 150));
    return p;
}

// The menu bar and its menus, flat and light. Kept off the application as a whole: an
// application style sheet stops fonts set on a window from reaching its children.
const char* const kMenuStyleSheet = R"(
QMenuBar { background: #fafbfc; border-bottom: 1px solid #dde3ea; }
QMenuBar::item { padding: 4px 10px; background: transparent; }
QMenuBar::item:selected { background: #e8f1fb; }
QMenu { background: white; border: 1px solid #c8d0d8; }
QMenu::item { padding: 5px 24px 5px 20px; }
QMenu::item:selected { background: #e8f1fb; color: black; }
)";

} // namespace

QFont tahoma(int pixels, bool bold)
{
    QFont font(QStringLiteral("Tahoma"));
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    font.setBold(bold);
    return font;
}

QString menuStyleSheet()
{
    return QString::fromLatin1(kMenuStyleSheet);
}

void apply(QApplication& app)
{
    registerTahoma();
    loadRussianTranslations(app);
    QApplication::setStyle(new AppStyle); // the application takes ownership
    QApplication::setPalette(lightPalette());
    QApplication::setFont(tahoma(13));
}

} // namespace appstyle
