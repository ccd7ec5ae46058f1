/*
 * Builds and runs the main questionnaire window. Nine section pages sit under a row of block tabs
 * and three rows of aspect tabs, with a greeting bar, a menu and a three-panel status bar. Laying
 * out the pages is cut into SlicedWork steps that run while the login window waits; prepareToShow
 * forces the rest. Every tick updates the count in the status bar and, once startSaving has made a
 * DraftWriter, saves the ticks and the shown section. "Завершить" scores the ticks, stores the
 * result and the answers in one transaction, and shows them in Form4 with a report prepared for
 * saving.
 */
#include "app/Unit1.h"

#include "admin/Unit5.h"
#include "app/program.h"
#include "data/Unit2.h"
#include "data/drafts.h"
#include "data/draftwriter.h"
#include "data/statements.h"
#include "data/storedresults.h"
#include "kit/appstyle.h"
#include "kit/controls.h"
#include "kit/dialogs.h"
#include "kit/handler.h"
#include "kit/slicedwork.h"
#include "kit/toolwindow.h"
#include "model/catalogue.h"
#include "model/places.h"
#include "model/scoring.h"
#include "questionnaire/Unit4.h"
#include "questionnaire/sectionpage.h"
#include "results/Unit6.h"
#include "results/Unit7.h"
#include "results/report.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The whole window's client size, menu excluded; the status bar's 19 pixels come out of it.
constexpr int kClientWidth = 1018;
constexpr int kClientHeight = 731;
constexpr int kTopPanelHeight = 49;
constexpr int kStatusBarHeight = 19;

QString savedAt(const QDateTime& at)
{
    return QStringLiteral("Сохранено в ") + at.toString(QStringLiteral("HH:mm"));
}
const QString kNotSaved = QStringLiteral("Не сохранено");

// The count of statements across all sections, which is the "из" figure of the tick counter.
int statementCount()
{
    int count = 0;
    for (const Section* section : QuestionnaireCatalogue::builtIn().sections())
        count += section->optionCount();
    return count;
}

QString tickedCount(int ticked)
{
    return QStringLiteral("Отмечено: %1 из %2").arg(ticked).arg(statementCount());
}
} // namespace

Form1::Form1(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint
                              | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("Form1"));
    // Steps queued here are laid out later, not in the constructor; the page steps go in first,
    // then the two final steps below.
    pageLayout_ = new SlicedWork(this, SlicedWork::Begin::OnStart);
    setWindowTitle(QStringLiteral("Оценка компетентности педагога на основе  профессионального стандарта"));
    setFont(appstyle::tahoma(13));

    buildMenu();
    auto* client = new QWidget(this);
    // The status bar lies outside the central widget, so the client gets 731 - 19 = 712 pixels.
    client->setFixedSize(kClientWidth, kClientHeight - kStatusBarHeight);
    auto* layout = new QVBoxLayout(client);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    buildTopPanel(client);
    layout->addWidget(sPanel1);
    buildPages(client);
    layout->addWidget(sPageControl1, 1);
    setCentralWidget(client);
    buildStatusBar();

    // The menu bar sits above the client, so its height is added: with a 22-pixel menu, the window
    // is 731 + 22 = 753 high.
    setFixedSize(kClientWidth, kClientHeight + AdvMainMenu1->sizeHint().height());
    // Connected only after buildPages, so every checkbox of every page counts and saves.
    for (SectionPage* page : sectionPages)
        for (QCheckBox* box : page->options())
            connectGuarded(box, &QCheckBox::toggled, this, &Form1::ticksChanged);
    showTickCount();
    FormCreate();
    // Last, what showing the window would do: its layouts at their final size, and the show
    // itself, off the screen, so that after login it only has to appear.
    pageLayout_->add([this] { this->layout()->activate(); });
    pageLayout_->add([this] { showOffScreen(); });
}

// The writer, if any, goes first: it writes what is still waiting before the window goes.
Form1::~Form1() = default;

void Form1::buildMenu()
{
    AdvMainMenu1 = menuBar();
    AdvMainMenu1->setObjectName(QStringLiteral("AdvMainMenu1"));
    // Kept inside the window, since the constructor adds the bar's height to the window's fixed
    // size.
    AdvMainMenu1->setNativeMenuBar(false);
    AdvMainMenu1->setStyleSheet(appstyle::menuStyleSheet());
    d1 = AdvMainMenu1->addAction(QStringLiteral("Статистика"));
    d1->setObjectName(QStringLiteral("d1"));
    N2 = AdvMainMenu1->addMenu(QStringLiteral("Администрирование"));
    N2->setObjectName(QStringLiteral("N2"));
    N1 = N2->addAction(QStringLiteral("Пользователи"));
    N1->setObjectName(QStringLiteral("N1"));
    N3 = N2->addAction(QStringLiteral("Статистика"));
    N3->setObjectName(QStringLiteral("N3"));
    f1 = AdvMainMenu1->addAction(QStringLiteral("Выход"));
    f1->setObjectName(QStringLiteral("f1"));
    connectGuarded(d1, &QAction::triggered, this, &Form1::d1Click);
    connectGuarded(N1, &QAction::triggered, this, &Form1::N1Click);
    connectGuarded(N3, &QAction::triggered, this, &Form1::N3Click);
    connectGuarded(f1, &QAction::triggered, this, &Form1::f1Click);
}

void Form1::buildTopPanel(QWidget* parent)
{
    sPanel1 = new QFrame(parent);
    sPanel1->setObjectName(QStringLiteral("sPanel1"));
    sPanel1->setFixedHeight(kTopPanelHeight);
    sPanel1->setFrameShape(QFrame::StyledPanel);

    // Left empty here; the login window puts the greeting and user name into it.
    sLabel38 = new QLabel(sPanel1);
    sLabel38->setObjectName(QStringLiteral("sLabel38"));
    sLabel38->setGeometry(10, 10, 887, 23);
    sLabel38->setAlignment(Qt::AlignCenter);
    QFont greeting = appstyle::tahoma(19, true);
    greeting.setUnderline(true);
    sLabel38->setFont(greeting);

    sBitBtn1 = controls::button(sPanel1, "sBitBtn1", QStringLiteral("Завершить"), {912, 8, 98, 35});
    connectGuarded(sBitBtn1, &QPushButton::clicked, this, &Form1::sBitBtn1Click);
}

void Form1::buildPages(QWidget* parent)
{
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    sPageControl1 = new QTabWidget(parent);
    sPageControl1->setObjectName(QStringLiteral("sPageControl1"));
    sPageControl1->setFont(appstyle::tahoma(15));
    // Block b's aspect row is stored through inner[b]; the loop stops at three blocks even if the
    // catalogue has more.
    std::array<QTabWidget**, 3> inner{&sPageControl2, &sPageControl3, &sPageControl4};
    int sheet = 0;
    int page = 0;
    for (size_t b = 0; b < catalogue.blocks().size() && b < inner.size(); ++b) {
        const Block& block = catalogue.blocks()[b];
        auto* blockSheet = new QWidget;
        blockSheet->setObjectName(QStringLiteral("sTabSheet%1").arg(b + 1));
        sTabSheet[b] = blockSheet;
        sPageControl1->addTab(blockSheet, block.caption);
        auto* layout = new QVBoxLayout(blockSheet);
        layout->setContentsMargins(0, 0, 0, 0);
        QTabWidget* aspects = new QTabWidget(blockSheet);
        *inner[b] = aspects;
        aspects->setObjectName(QStringLiteral("sPageControl%1").arg(b + 2));
        // The first two blocks' aspect tabs use size 16, the third block's size 15.
        aspects->setFont(appstyle::tahoma(b < 2 ? 16 : 15));
        layout->addWidget(aspects);
        for (const Section& section : block.sections) {
            // Sheets 0..2 are the blocks, so page p gets sheet 3 + p. For example, the first
            // block's three pages get sheets 3..5, named sTabSheet4..6.
            sheet = 3 + page;
            auto* aspectSheet = new QWidget;
            aspectSheet->setObjectName(QStringLiteral("sTabSheet%1").arg(sheet + 1));
            sTabSheet[size_t(sheet)] = aspectSheet;
            aspects->addTab(aspectSheet, section.caption);
            auto* pageLayout = new QVBoxLayout(aspectSheet);
            pageLayout->setContentsMargins(0, 0, 0, 0);
            auto* scroll = new QScrollArea(aspectSheet);
            scroll->setObjectName(QStringLiteral("sScrollBox%1").arg(page + 1));
            scroll->setWidgetResizable(true);
            scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            scroll->setFrameShape(QFrame::NoFrame);
            pageLayout->addWidget(scroll);
            sScrollBox[size_t(page)] = scroll;
            // The page exists at once (its ticks, its focus) but stays hidden and out of its
            // scroll area, which would size it by its content, until its turn comes.
            auto* sectionPage = new SectionPage(section, scroll->viewport());
            sectionPage->hide();
            sectionPages[size_t(page)] = sectionPage;
            // Each step puts one page into its scroll area and scrolls it to the top; the steps
            // run in page order.
            pageLayout_->add([scroll, sectionPage] {
                scroll->setWidget(sectionPage);
                scroll->verticalScrollBar()->setValue(0);
            });
            ++page;
        }
    }
}

void Form1::buildStatusBar()
{
    sStatusBar1 = statusBar();
    sStatusBar1->setObjectName(QStringLiteral("sStatusBar1"));
    sStatusBar1->setFixedHeight(kStatusBarHeight);
    sStatusBar1->setSizeGripEnabled(false);
    // The first two panels as wide as their longest texts need.
    const std::array<QStringList, 3> longest{
        QStringList{savedAt(QDateTime(QDate(2000, 1, 1), QTime(20, 0))), kNotSaved},
        QStringList{tickedCount(statementCount())}, QStringList{}};
    for (size_t i = 0; i < statusPanels.size(); ++i) {
        auto* panel = new QLabel(sStatusBar1);
        panel->setObjectName(QStringLiteral("sStatusPanel%1").arg(i + 1));
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setContentsMargins(4, 0, 4, 0);
        // Widths never go below 50, which is also the width of the third, empty panel.
        int width = 50;
        for (const QString& text : longest[i]) {
            panel->setText(text);
            width = std::max(width, panel->sizeHint().width());
        }
        // Only the width is kept; the real texts come from showTickCount and the draft handlers.
        panel->clear();
        panel->setFixedWidth(width);
        sStatusBar1->addWidget(panel);
        statusPanels[i] = panel;
    }
}

void Form1::showOffScreen()
{
    if (isVisible())
        return;
    // The attribute lets show() do all the work of a first show (polish, layout, native window)
    // without drawing anything; it is cleared again so that a real show reaches the screen.
    setAttribute(Qt::WA_DontShowOnScreen, true);
    show();
    hide();
    setAttribute(Qt::WA_DontShowOnScreen, false);
}

void Form1::prepareInTheBackground()
{
    // Starts the queued steps; they run in turns of the event loop until prepareToShow or the end
    // of the queue.
    pageLayout_->start();
}

void Form1::prepareToShow()
{
    // Runs at once every step not yet done, including the two final ones.
    pageLayout_->finish();
    ensurePolished();
}

int Form1::pagesWaiting() const
{
    return pageLayout_->left();
}

void Form1::FormCreate()
{
    // Starts on the first block, its first aspect and the top of every page.
    sPageControl1->setCurrentIndex(0);
    for (QTabWidget* aspects : {sPageControl2, sPageControl3, sPageControl4})
        aspects->setCurrentIndex(0);
    for (QScrollArea* page : sScrollBox)
        page->verticalScrollBar()->setValue(0);
    // The keyboard starts on the first option, not on "Завершить".
    sectionPages[0]->focusFirstOption();
}

void Form1::d1Click()
{
    refs::Form6->open();
}

void Form1::N1Click()
{
    // exec waits until the users window closes; the two statistics windows use open, which returns
    // at once.
    refs::Form5->exec();
}

void Form1::N3Click()
{
    refs::Form7->open();
}

void Form1::f1Click()
{
    close();
}

bool Form1::FormCloseQuery()
{
    return Dialogs::ask(this, QStringLiteral("Вы уверены, что хотите выйти?"));
}

void Form1::closeEvent(QCloseEvent* event)
{
    // When the question is declined, the ignored event leaves the window open and nothing is
    // flushed.
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    // The ticks stay for the next run: the last of them written before the program ends.
    if (drafts_)
        drafts_->flush();
    event->accept();
}

void Form1::showEvent(QShowEvent* event)
{
    // Whatever the background steps have not reached is done before the window first appears.
    // showOffScreen then does nothing, because the window is already visible.
    prepareToShow();
    fitOnScreen(*this);
    QMainWindow::showEvent(event);
}

void Form1::sBitBtn1Click()
{
    const QuestionnaireCatalogue& catalogue = QuestionnaireCatalogue::builtIn();
    const std::vector<const Section*> sections = catalogue.sections();
    // The ticks are read from the pages as they stand, not from the saved draft.
    const Ticks ticks = currentTicks();
    const SectionTotals totals = sectionTotals(catalogue, ticks);

    Form4& result = *refs::Form4;
    // One entry per section: its points, and a verdict chosen from the band the points fall in
    // against that section's maximum.
    for (int s = 0; s < 9; ++s) {
        result.setSectionPoints(s, totals.points[size_t(s)]);
        result.setSectionVerdict(s, verdict(bandOf(totals.points[size_t(s)], sections[size_t(s)]->maximum)));
    }
    const std::array<int, 3> blocks = blockTotals(totals);
    for (int b = 0; b < 3; ++b)
        result.setBlockTotal(b, blocks[size_t(b)]);

    const QVariant userId = refs::CurrentUser().field(columns::id);
    const SectionPercentages percentages = storedPercentages(catalogue, totals);
    Connection& connection = *refs::DataModule2->ADOConnection1;
    // The saved ticks are the newest before they go with the result; should storing fail,
    // they stay, as the ticks on the pages do.
    if (drafts_)
        drafts_->flush();
    // The result, the answers where that table exists, and the clearing of the saved ticks commit
    // or fail together.
    connection.transaction([&] {
        // A file with the table of answers keeps what the result was made of, in the same
        // transaction; an older file just the result, as before.
        if (answers::tableExists(connection)) {
            answers::storeWithResult(connection, userId, percentages, tickedPlaces(catalogue, ticks));
        } else {
            Query& store = *refs::DataModule2->ADOQuery6;
            store.setParams(params::result(userId, percentages));
            store.execSQL();
        }
        if (drafts_)
            drafts::clear(connection, userId);
    });
    if (drafts_)
        drafts_->stop(); // the questionnaire is finished: nothing more to keep
    // The report is written while the teacher reads the result: "Сохранить в PDF…" then only
    // saves it.
    const PagedDocument report = preparedInBackground(
        reportDocument(loadNewestReport(connection, userId, refs::CurrentUser().fieldText(columns::fio))));
    // The lambda holds a copy of the prepared report, so the button can save it after this method
    // returns.
    result.sBitBtn2->setSource([report]() -> std::optional<PagedDocument> { return report; });

    result.exec();
}

Ticks Form1::currentTicks() const
{
    Ticks ticks;
    for (size_t s = 0; s < sectionPages.size(); ++s)
        ticks.bySection[s] = sectionPages[s]->ticks();
    return ticks;
}

QString Form1::shownSection() const
{
    const std::array<QTabWidget*, 3> aspects{sPageControl2, sPageControl3, sPageControl4};
    // Indices are clamped to 0..2, so a tab row with no current tab (-1) still gives a section.
    // For example, block tab 1 with aspect tab 2 gives 3 * 1 + 2 = 5.
    const int block = std::clamp(sPageControl1->currentIndex(), 0, 2);
    return columns::section(3 * block + std::clamp(aspects[size_t(block)]->currentIndex(), 0, 2));
}

void Form1::showSection(const QString& key)
{
    // The key's digits after its first character, less one. For example, "s6" gives 5, which is
    // block 5 / 3 = 1 and aspect 5 % 3 = 2. A key with no number gives 0 - 1 = -1 and is ignored.
    const int section = QStringView(key).mid(1).toInt() - 1;
    if (section < 0 || section >= int(sectionPages.size()))
        return;
    const std::array<QTabWidget*, 3> aspects{sPageControl2, sPageControl3, sPageControl4};
    sPageControl1->setCurrentIndex(section / 3);
    aspects[size_t(section / 3)]->setCurrentIndex(section % 3);
    sectionPages[size_t(section)]->focusFirstOption();
}

void Form1::showTickCount()
{
    int ticked = 0;
    for (const SectionPage* page : sectionPages)
        for (const QCheckBox* box : page->options())
            ticked += box->isChecked() ? 1 : 0;
    // Counted from the checkboxes themselves, so the count stays right even while ticks are being
    // restored.
    statusPanels[1]->setText(tickedCount(ticked));
}

void Form1::ticksChanged()
{
    showTickCount();
    // Without a writer (no table, or not started yet) and during a restore, only the count
    // changes.
    if (drafts_ && !restoring_)
        drafts_->save(tickedPlaces(QuestionnaireCatalogue::builtIn(), currentTicks()), shownSection());
}

void Form1::startSaving(const DatabaseLocation& database)
{
    Connection& connection = *refs::DataModule2->ADOConnection1;
    const QVariant userId = refs::CurrentUser().field(columns::id);
    bool hasTable = false;
    try {
        hasTable = drafts::tableExists(connection);
        // The writer is never made when the table is missing or its check failed. An error after
        // the check, while loading or restoring, is reported, but saving still starts.
        if (!hasTable)
            return; // an older database: nothing is kept, as before
        if (const std::optional<Draft> draft = drafts::load(connection, userId))
            resumeOrDiscard(*draft, userId);
    } catch (const DbError& e) {
        // Saving is no reason to stand in the teacher's way: the status bar tells.
        draftFailed(e.engineText().isEmpty() ? e.text() : e.engineText());
        if (!hasTable)
            return;
    }
    // Made after the saved ticks are restored or discarded, so the restore itself writes nothing.
    drafts_ = std::make_unique<DraftWriter>(database, userId);
    connectGuarded(drafts_.get(), &DraftWriter::saved, this, &Form1::draftSaved);
    connectGuarded(drafts_.get(), &DraftWriter::failed, this, &Form1::draftFailed);
}

void Form1::resumeOrDiscard(const Draft& draft, const QVariant& userId)
{
    const QString question = QStringLiteral("У вас есть незавершённая анкета от %1 (отмечено %2). Продолжить её?")
                                 .arg(draft.saved.toString(QStringLiteral("dd.MM.yyyy HH:mm")))
                                 .arg(draft.places.size());
    // Saved by another version of the questionnaire, they would tick other statements.
    const std::optional<Ticks> ticks = ticksAt(QuestionnaireCatalogue::builtIn(), draft.places);
    // Enter or Escape keeps the work: only an explicit No throws it away.
    if (!ticks || !Dialogs::askToKeep(this, question)) {
        drafts::clear(*refs::DataModule2->ADOConnection1, userId);
        return;
    }
    // While the flag is set, the toggled signals update the count but ticksChanged saves nothing.
    restoring_ = true;
    for (size_t s = 0; s < sectionPages.size(); ++s) {
        const std::vector<QCheckBox*>& boxes = sectionPages[s]->options();
        // Only as many boxes as both the page and the saved section have are set; the others keep
        // their state.
        for (size_t o = 0; o < boxes.size() && o < ticks->bySection[s].size(); ++o)
            boxes[o]->setChecked(ticks->bySection[s][o]);
    }
    restoring_ = false;
    // The user is taken back to the section that was shown when the ticks were saved.
    showSection(draft.page);
}

void Form1::draftSaved(const QDateTime& at)
{
    statusPanels[0]->setText(savedAt(at));
    // A save clears the error details a failure left in the tooltip.
    statusPanels[0]->setToolTip({});
}

void Form1::draftFailed(const QString& why)
{
    statusPanels[0]->setText(kNotSaved);
    statusPanels[0]->setToolTip(
        QStringLiteral("Отметки не удалось сохранить в базе данных; программа попробует ещё раз "
                       "при следующей отметке.\n")
        + why);
}
