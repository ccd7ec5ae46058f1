/*
 * Builds and prints the result report. loadReport gathers a stored result, the previous one, and
 * the ticked answers when they reproduce the stored percentages exactly. reportHtml turns that
 * into HTML: a sections table, a chart placeholder, and the development plan when ticks exist.
 * drawReport lays the HTML out on an A4 paged device, replaces the placeholder with a ChartObject
 * painted by paintResultChart, and paints the document page by page with a footer. reportDocument
 * wraps drawReport, holding its own moved-in report, in a PagedDocument with a title.
 */
#include "results/report.h"

#include "data/query.h"
#include "model/development.h"
#include "model/places.h"
#include "results/reportchart.h"
#include "results/resultgrid.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextObjectInterface>
#include <stdexcept>

namespace {

// Where the chart stands in the HTML, replaced by the chart itself.
const QString kChartMark = QStringLiteral("[[chart]]");
// The chart's object type. drawReport registers ChartObject for it, and the replacement character
// inserted at kChartMark carries it, so the layout asks ChartObject to size and draw that
// character.
constexpr int kChartObject = QTextFormat::UserObject + 1;
// The report's face, present wherever the program runs (fonts-dejavu-core), with every
// Cyrillic letter and the arrows; embedded in the PDF.
const QString kFace = QStringLiteral("DejaVu Sans");

// Indexed by block b from 0 to 2, which holds sections 3b to 3b+2. planHtml strips the
// three-character number prefix with mid(3).
const char* const kBlockNames[] = {"1. Обучающая деятельность", "2. Воспитательная деятельность",
                                   "3. Развивающая деятельность"};
// Indexed by s % 3, so each block's three sections take these aspects in order.
const char* const kAspectNames[] = {"Трудовые действия", "Необходимые умения", "Необходимые знания"};

QString esc(const QString& text)
{
    return text.toHtmlEscaped();
}

QString dateText(const QDateTime& date)
{
    return date.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

// For example, s = 4 gives "s5" followed by the aspect at index 1.
QString sectionName(int s)
{
    return QStringLiteral("s%1 %2").arg(s + 1).arg(QString::fromUtf8(kAspectNames[s % 3]));
}

// The chart as an object of the text, drawn by the painter of the page (vector lines and text).
class ChartObject : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    // intrinsicSize makes the layout reserve the fixed size given here. drawObject paints into the
    // rectangle the layout assigns, using the page's own painter, so the chart stays vector
    // output.
    ChartObject(const SectionPercentages& percentages, QSizeF size) : percentages_(percentages), size_(size) {}
    QSizeF intrinsicSize(QTextDocument*, int, const QTextFormat&) override { return size_; }
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument*, int, const QTextFormat&) override
    {
        paintResultChart(*painter, rect, percentages_);
    }

private:
    SectionPercentages percentages_;
    QSizeF size_;
};

// The band of a section: from its points where they are known (as the result window judged
// it), else from its stored percentage (as the grids colour it).
ScoreBand bandOfSection(const ResultReport& report, const SectionTotals* totals, int s, int maximum)
{
    // totals is null whenever the result's ticks were not kept or did not match.
    return totals ? bandOf(totals->points[size_t(s)], maximum) : bandOfStored(report.result.percentages[size_t(s)]);
}

// For example, now 72 and before 65 gives a green "▲ +7". Now 60 and before 65 gives a red "▼ −5".
// Equal values give a grey "= 0".
QString changeCell(int now, int before)
{
    const int delta = now - before;
    if (delta > 0)
        return QStringLiteral("<span style=\"color:#1a7f37\">▲ +%1</span>").arg(delta);
    if (delta < 0)
        return QStringLiteral("<span style=\"color:#c0392b\">▼ −%1</span>").arg(-delta);
    return QStringLiteral("<span style=\"color:#555555\">= 0</span>");
}

// Emits one header row, then for each of three blocks a spanning row followed by its three section
// rows. The Points column appears only with totals, and the Change column only with a previous
// result. columns counts them so each block row's colspan covers the full width. Sections 0 to 8
// of the catalogue are indexed directly.
QString sectionsTable(const ResultReport& report, const SectionTotals* totals, int padding)
{
    const std::vector<const Section*> sections = QuestionnaireCatalogue::builtIn().sections();
    const bool change = report.previous.has_value();
    QString html = QStringLiteral("<table width=\"100%\" border=\"1\" cellspacing=\"0\" cellpadding=\"%1\" "
                                  "style=\"border-collapse:collapse; border-color:#8a94a0\">")
                       .arg(padding);
    html += QStringLiteral("<thead><tr bgcolor=\"#eef1f5\"><th align=\"left\" width=\"25%\">Раздел</th>");
    if (totals)
        html += QStringLiteral("<th width=\"13%\">Баллы</th>");
    html += QStringLiteral("<th width=\"6%\">%</th>");
    if (change)
        html += QStringLiteral("<th width=\"14%\">Изменение</th>");
    html += QStringLiteral("<th align=\"left\">Вывод</th></tr></thead>");
    const int columns = 3 + (totals ? 1 : 0) + (change ? 1 : 0);
    for (int b = 0; b < 3; ++b) {
        // The block's total: its points, or where they are not kept, their estimate from the
        // stored percentages.
        int points = 0, maximum = 0;
        for (int s = 3 * b; s < 3 * b + 3; ++s) {
            maximum += sections[size_t(s)]->maximum;
            // Estimate example: 67 % of a 30-point maximum gives qRound(20.1) = 20. "около " then
            // marks the block total as estimated.
            points += totals ? totals->points[size_t(s)]
                             : qRound(report.result.percentages[size_t(s)] * sections[size_t(s)]->maximum / 100.0);
        }
        html += QStringLiteral("<tr bgcolor=\"#f7f8fa\"><td colspan=\"%1\"><b>%2</b> — %3%4 из %5 баллов</td></tr>")
                    .arg(columns)
                    .arg(QString::fromUtf8(kBlockNames[b]), totals ? QString() : QStringLiteral("около "))
                    .arg(points)
                    .arg(maximum);
        for (int s = 3 * b; s < 3 * b + 3; ++s) {
            const Section& section = *sections[size_t(s)];
            const ScoreBand band = bandOfSection(report, totals, s, section.maximum);
            html += QStringLiteral("<tr><td>%1</td>").arg(sectionName(s));
            if (totals)
                html += QStringLiteral("<td align=\"center\">%1 из %2</td>")
                            .arg(totals->points[size_t(s)])
                            .arg(section.maximum);
            html += QStringLiteral("<td align=\"center\">%1</td>").arg(report.result.percentages[size_t(s)]);
            if (change)
                html +=
                    QStringLiteral("<td align=\"center\">%1</td>")
                        .arg(changeCell(report.result.percentages[size_t(s)], report.previous->percentages[size_t(s)]));
            // The band's colour fills the verdict cell; name() gives it as a hex string.
            html += QStringLiteral("<td bgcolor=\"%1\">%2</td></tr>").arg(bandColour(band).name(), esc(verdict(band)));
        }
    }
    return html + QStringLiteral("</table>");
}

QString quoted(const AnswerOption& option)
{
    return QStringLiteral("«%1»").arg(esc(option.text.trimmed()));
}

// Requires report.ticks to be set; reportHtml calls this only then. Each section to develop lists
// its items with the reasons from the plan. An empty plan, or a section with no items, gets one
// explanatory sentence instead.
QString planHtml(const ResultReport& report)
{
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    const std::vector<const Section*> sections = catalogue.sections();
    const DevelopmentPlan plan = developmentPlan(catalogue, *report.ticks);
    QString html =
        QStringLiteral("<h2>Направления профессионального развития</h2><p><i>%1</i></p>").arg(esc(developmentRule()));
    if (plan.sections.empty())
        html += QStringLiteral("<p>Все разделы — 80 % и выше: направлений развития по этому правилу нет.</p>");
    for (const SectionToDevelop& s : plan.sections) {
        html += QStringLiteral("<p style=\"margin-top:8px\"><b>%1</b> (%2) — %3 %</p>")
                    .arg(sectionName(s.section), QString::fromUtf8(kBlockNames[s.section / 3]).mid(3))
                    .arg(report.result.percentages[size_t(s.section)]);
        if (s.items.empty()) {
            html += QStringLiteral("<p>Пунктов, требующих развития по этому правилу, нет.</p>");
            continue;
        }
        html += QStringLiteral("<ul>");
        for (const ItemToDevelop& item : s.items) {
            html += QStringLiteral("<li>%1").arg(esc(item.competence->title.trimmed()));
            QStringList reasons;
            if (!item.zeroTicked.empty()) {
                QStringList quotes;
                for (const AnswerOption* option : item.zeroTicked)
                    quotes << quoted(*option);
                reasons << QStringLiteral("отмечено: ") + quotes.join(QStringLiteral("; "));
            }
            if (item.nothingPositive)
                reasons << QStringLiteral("не отмечено ни одного утверждения на 1 или 2 балла");
            html += QStringLiteral("<br><span style=\"color:#444444\">%1</span></li>")
                        .arg(reasons.join(QStringLiteral("; ")));
        }
        html += QStringLiteral("</ul>");
    }
    html += QStringLiteral("<h2>Сильные стороны</h2>");
    // With no strengths, the HTML ends here without opening a list.
    if (plan.strengths.empty())
        return html + QStringLiteral("<p>Пунктов, где отмечено два или больше утверждений на 2 балла, нет.</p>");
    html += QStringLiteral("<p>Пункты, в которых отмечено два или больше утверждений на 2 балла: опыт педагога по ним "
                           "школа может использовать.</p><ul>");
    for (const StrongItem& strong : plan.strengths)
        html += QStringLiteral("<li>%1: %2 <span style=\"color:#444444\">(утверждений на 2 балла: %3)</span></li>")
                    .arg(QStringLiteral("s%1").arg(strong.section + 1), esc(strong.competence->title.trimmed()))
                    .arg(strong.twoPointTicks);
    return html + QStringLiteral("</ul>");
}

QFont reportFont(double points)
{
    QFont font(kFace);
    font.setPointSizeF(points);
    // A page is not a screen: the outlines as drawn, without the hinting a screen needs.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

// Throws one std::runtime_error: the instruction to the user comes first, then the reason on the
// next line.
[[noreturn]] void cannotDraw(const QString& reason)
{
    throw std::runtime_error(
        QStringLiteral(
            "Не удалось начать печать отчёта. Проверьте, что принтер подключён и готов, и напечатайте снова.\n%1")
            .arg(reason)
            .toStdString());
}

} // namespace

ResultReport loadReport(Connection& connection, const StoredResult& result)
{
    ResultReport report{result, std::nullopt, previousResult(connection, result)};
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    // Answers that do not give the stored percentages (written by hand, say) are not the
    // result's: the report then leaves out what needs them.
    if (const auto places = answers::of(connection, result.id)) {
        const std::optional<Ticks> ticks = ticksAt(catalogue, *places);
        // Ticks are kept only when recomputing the percentages from them gives exactly the stored
        // values.
        if (ticks && storedPercentages(catalogue, sectionTotals(catalogue, *ticks)) == result.percentages)
            report.ticks = ticks;
    }
    return report;
}

// Takes row 0 of the ownResults query for this user and throws when there are none. The caller's
// fio replaces the stored one.
ResultReport loadNewestReport(Connection& connection, const QVariant& userId, const QString& fio)
{
    Query own(connection, sql::ownResults);
    own.setParams(params::user(userId));
    own.open();
    if (own.recordCount() == 0)
        throw std::runtime_error("Результат не найден в базе данных. Откройте отчёт из окна «Статистика».");
    StoredResult result = storedResultAt(own, 0);
    result.fio = fio;
    return loadReport(connection, result);
}

QString reportHtml(const ResultReport& report)
{
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    std::optional<SectionTotals> totals;
    if (report.ticks)
        totals = sectionTotals(catalogue, *report.ticks);
    QString html = QStringLiteral("<h1>Отчёт о самооценке профессиональной компетентности</h1>");
    html += QStringLiteral("<p>Педагог: <b>%1</b><br>Дата прохождения: <b>%2</b><br>")
                .arg(esc(report.result.fio), dateText(report.result.date));
    html +=
        report.previous
            ? QStringLiteral("Изменение — в процентных пунктах к прохождению %1").arg(dateText(report.previous->date))
            : QStringLiteral("Изменение: первое прохождение");
    html += QStringLiteral("</p>");
    // The null pointer tells sectionsTable to leave out the points column and to estimate block
    // totals.
    html += sectionsTable(report, totals ? &*totals : nullptr, 4);
    html += QStringLiteral("<p align=\"center\">%1</p>").arg(kChartMark);
    if (report.ticks)
        html += planHtml(report);
    else
        html += QStringLiteral("<p><i>Отмеченные утверждения этого результата в базе данных не сохранены, поэтому в "
                               "отчёте нет баллов по разделам, направлений развития и сильных сторон; итоги блоков "
                               "оценены по сохранённым процентам.</i></p>");
    return html;
}

void drawReport(const ResultReport& report, QPagedPaintDevice& device)
{
    // Margins are left 18, top 14, right 14 and bottom 12 mm. They are set before begin so the
    // painter starts on this layout.
    device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(18, 14, 14, 12),
                                     QPageLayout::Millimeter));
    QPainter painter;
    if (!painter.begin(&device))
        cannotDraw(QStringLiteral("QPainter: устройство печати не открылось"));
    const double dpi = device.logicalDpiY();
    // Device pixels per millimetre; at 600 dpi this is about 23.6.
    const double mm = dpi / 25.4;
    const QRectF paper = device.pageLayout().paintRectPixels(device.logicalDpiX());
    const QFont footerFont = reportFont(7.5);
    // One footer line plus 3 mm. It is taken off each page's text area so the document never runs
    // under the footer.
    const double footer = QFontMetricsF(footerFont, &device).height() + 3 * mm;

    QTextDocument document;
    // The layout then measures fonts and sizes in device units, so the pagination matches what is
    // printed.
    document.documentLayout()->setPaintDevice(&device);
    document.setDefaultFont(reportFont(9.5));
    document.setDocumentMargin(0);
    document.setDefaultStyleSheet(QStringLiteral("h1 { font-size: 15pt; } h2 { font-size: 12pt; margin-top: 14px; } "
                                                 "th { font-weight: bold; } li { margin-bottom: 3px; }"));
    // The chart is 92 % of the printable width and half that in height. It and the document both
    // live until this function ends, so the handler outlives every draw.
    ChartObject chart(report.result.percentages, QSizeF(paper.width() * 0.92, paper.width() * 0.45));
    document.documentLayout()->registerHandler(kChartObject, &chart);
    // Lengths in the HTML (padding, borders) are pixels of a 96 dpi screen, scaled to the device.
    document.setHtml(reportHtml(report));
    QTextCursor mark = document.find(kChartMark);
    if (!mark.isNull()) {
        QTextCharFormat object;
        object.setObjectType(kChartObject);
        // The placeholder text becomes a single object character; if the mark is not found, the
        // report simply has no chart.
        mark.insertText(QString(QChar::ObjectReplacementCharacter), object);
    }

    const QSizeF page(paper.width(), paper.height() - footer);
    document.setPageSize(page);
    const int pages = document.pageCount();
    // For page p the painter shifts the document up by p page heights, and context.clip limits
    // drawing to that slice. For example, with a page height of 1000, p = 1 draws document y 1000
    // to 2000 at 0 to 1000.
    for (int p = 0; p < pages; ++p) {
        // Only pages after the first need newPage; a failure throws through cannotDraw.
        if (p > 0 && !device.newPage())
            cannotDraw(QStringLiteral("QPagedPaintDevice: новая страница не началась"));
        painter.save();
        painter.setClipRect(QRectF(QPointF(0, 0), page));
        painter.translate(0, -p * page.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, p * page.height(), page.width(), page.height());
        // Forces black text whatever the application palette is.
        context.palette.setColor(QPalette::Text, Qt::black);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
        painter.setFont(footerFont);
        painter.setPen(QColor(90, 90, 90));
        // The footer starts 2 mm below the text area: name and date on the left, page of pages on
        // the right.
        painter.drawText(QRectF(0, paper.height() - footer + 2 * mm, paper.width(), footer), Qt::AlignLeft,
                         QStringLiteral("Оценка компетентности педагога — %1, %2")
                             .arg(report.result.fio, dateText(report.result.date)));
        painter.drawText(QRectF(0, paper.height() - footer + 2 * mm, paper.width(), footer), Qt::AlignRight,
                         QStringLiteral("Страница %1 из %2").arg(p + 1).arg(pages));
    }
    painter.end();
}

PagedDocument reportDocument(ResultReport report)
{
    const QString title =
        QStringLiteral("Отчёт о самооценке — %1, %2").arg(report.result.fio, dateText(report.result.date));
    // The lambda owns the moved report, so the PagedDocument can call drawReport later, once per
    // device it is given.
    return {title, [report = std::move(report)](QPagedPaintDevice& device) { drawReport(report, device); }};
}

#include "report.moc"
