#pragma once

#include "app/dailybackup.h"
#include "data/dbsettings.h"
#include "kit/refs.h"

#include <QString>
#include <functional>
#include <memory>

class QApplication;

// The start-up sequence and the life of every window. Creating a Program opens the database
// (the file or the server) and creates the windows, hidden; login() shows the login window;
// run() the main window.
class Program {
public:
    // Throws DbError when the database cannot be opened.
    explicit Program(const DatabaseLocation& database);
    // On an SQLite file.
    Program(const QString& databaseFile, const QString& databasePassword);
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    // Shows the login window modally; on success creates the result window. Returns LoginOk.
    bool login();
    // Shows the main window and runs the event loop until the program ends.
    int run();
    // Ends the program: by default quits the event loop; a test may set its own.
    void end();
    std::function<void()> onEnd;
    // The day's first copy of the database file, made once the login window is up.
    const DailyBackup& dailyBackup() const { return dailyBackup_; }

private:
    void createAll(const DatabaseLocation& database);
    void destroyAll();
    // The day's first copy, once the login window is up.
    void startDailyBackup();
    // Tells an administrator, over the main window, that the file uses the built-in key.
    void noticeDefaultKey();

    DatabaseLocation database_; // a file's key: the one that opened it
    DailyBackup dailyBackup_;
    // Destroyed in reverse order: windows before the data module they use.
    std::unique_ptr<DataModule2> dataModule2_;
    std::unique_ptr<Form1> form1_;
    std::unique_ptr<Form5> form5_;
    std::unique_ptr<Form6> form6_;
    std::unique_ptr<Form7> form7_;
    std::unique_ptr<Form8> form8_;
    std::unique_ptr<Form9> form9_;
    std::unique_ptr<Form3> form3_;
    std::unique_ptr<Form4> form4_;
};

// The whole program: the look, the database from the settings, the login and the main
// window. A database that cannot be opened is reported and ends with exit code 1.
int runProgram(QApplication& app);
