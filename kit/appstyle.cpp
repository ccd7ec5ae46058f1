#include "kit/appstyle.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QPainter>
#include <QPalette>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOption>
#include <QTranslator>
#include <memory>

namespace appstyle {

namespace {

// Debian's fonts-wine ships Tahoma with Cyrillic outside the font path. Its bold face
// draws Cyrillic hardly heavier than the regular one, so it is not registered: bold text
// takes a real bold face instead (tahoma()).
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

// The border of a check box: 4.3:1 against the light window colour, where Fusion's own
// grey reaches only 1.7:1 (WCAG asks 3:1 of the parts of a control).
const QColor kBoxBorder(108, 117, 125);

// Fusion, with passwords shown as "*" and check boxes with a clearly visible border.
class AppStyle : public QProxyStyle {
public:
    AppStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        const bool focusOutline =
            option->state.testFlag(State_HasFocus) && option->state.testFlag(State_KeyboardFocusChange);
        if (element != PE_IndicatorCheckBox || focusOutline || !option->state.testFlag(State_Enabled))
            return;
        // Over Fusion's border, on the same half-pixel rectangle.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->translate(0.5, 0.5);
        painter->setPen(kBoxBorder);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
        painter->restore();
    }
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
    // Qt's emboldening of the regular Tahoma thins the breve of «й» to a faint grey. DejaVu
    // Sans Condensed Bold is close to Tahoma Bold in width and draws every diacritic; where
    // it is missing (Windows) Tahoma's own bold face is the next choice.
    if (bold)
        font.setFamilies(
            {QStringLiteral("DejaVu Sans Condensed"), QStringLiteral("DejaVu Sans"), QStringLiteral("Tahoma")});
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
