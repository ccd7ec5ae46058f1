#pragma once

#include <QMainWindow>
#include <array>
#include <memory>

class QAction;
class QDateTime;
class QVariant;
class QFrame;
class QLabel;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class SectionPage;
class SlicedWork;
class DraftWriter;
struct DatabaseLocation;
struct Draft;
struct Ticks;

// The main window: greeting, the nine questionnaire pages under two rows of tabs, the
// finish button and the main menu. Closing it asks first and ends the program.
class Form1 : public QMainWindow {
    Q_OBJECT
public:
    explicit Form1(QWidget* parent = nullptr);
    ~Form1() override;

    // The main menu.
    QMenuBar* AdvMainMenu1;
    // "Статистика": the user's own results.
    QAction* d1;
    // "Администрирование": hidden for an ordinary user.
    QMenu* N2;
    // "Пользователи".
    QAction* N1;
    // "Статистика" under "Администрирование": everybody's results.
    QAction* N3;
    // "Выход".
    QAction* f1;
    // The top line.
    QFrame* sPanel1;
    // The greeting "Здравствуйте, …".
    QLabel* sLabel38;
    // "Завершить": the finish action.
    QPushButton* sBitBtn1;
    // The row of block tabs.
    QTabWidget* sPageControl1;
    // The rows of aspect tabs of blocks I, II and III.
    QTabWidget* sPageControl2;
    QTabWidget* sPageControl3;
    QTabWidget* sPageControl4;
    // Tabs: sTabSheet1..3 the blocks, sTabSheet4..12 the aspects (index 0 is sTabSheet1).
    std::array<QWidget*, 12> sTabSheet{};
    // The section pages s1..s9 (index 0 is sScrollBox1).
    std::array<QScrollArea*, 9> sScrollBox{};
    // The questionnaire pages inside sScrollBox1..9, holding the ticks.
    std::array<SectionPage*, 9> sectionPages{};
    // The status bar: when the ticks were last saved, how many are ticked, and an empty panel.
    QStatusBar* sStatusBar1;
    std::array<QLabel*, 3> statusPanels{};

    // Begins laying out the pages and making the window ready to show, a small step at a
    // time while the event loop has nothing else to do (while the login window waits).
    void prepareInTheBackground();
    // Does whatever is still left of that, now: before the window shows.
    void prepareToShow();
    // Steps still left of that.
    int pagesWaiting() const;

    void FormCreate();
    void d1Click();
    void N1Click();
    void N3Click();
    void f1Click();
    // Decides whether a request to close the window is granted.
    bool FormCloseQuery();
    void sBitBtn1Click();

    // After the login: keeps the current user's ticks in the database as they change, first
    // offering to go on with the ticks an unfinished questionnaire left. Nothing where the
    // database has no table for them.
    void startSaving(const DatabaseLocation& database);
    // The writer of the saved ticks; null where nothing is saved.
    DraftWriter* draftWriter() const { return drafts_.get(); }

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Lays the pages out into their scroll areas a page per turn of the event loop, while
    // the login window waits: done at construction, it took a width that was thrown away.
    SlicedWork* pageLayout_;

    // Shows the window and hides it again without it ever reaching the screen; nothing when
    // it is being shown for real.
    void showOffScreen();
    void buildMenu();
    void buildTopPanel(QWidget* parent);
    void buildPages(QWidget* parent);
    void buildStatusBar();

    Ticks currentTicks() const;
    // The key of the section page shown ("s1" … "s9"), and showing one.
    QString shownSection() const;
    void showSection(const QString& key);
    void ticksChanged();
    void showTickCount();
    // Asks whether to go on with the saved ticks: restores them, or removes them.
    void resumeOrDiscard(const Draft& draft, const QVariant& userId);
    void draftSaved(const QDateTime& at);
    void draftFailed(const QString& why);

    std::unique_ptr<DraftWriter> drafts_;
    bool restoring_ = false; // ticks set from the saved ones are not saved again
};
