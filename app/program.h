#pragma once

#include <QString>
#include <functional>
#include <memory>

class QApplication;
class Query;
class DataModule2;
class Form1;
class Form3;
class Form4;
class Form5;
class Form6;
class Form7;
class Form8;
class Form9;

// Process-wide references to the data module and the windows, and the login's outcome.
// They are valid while a Program exists.
namespace refs {
// The data module: the connection and every query.
inline DataModule2* DataModule2 = nullptr;
// The main window.
inline Form1* Form1 = nullptr;
// The login window.
inline Form3* Form3 = nullptr;
// The result window; exists only after a successful login.
inline Form4* Form4 = nullptr;
// The users window.
inline Form5* Form5 = nullptr;
// The own results window.
inline Form6* Form6 = nullptr;
// The statistics window.
inline Form7* Form7 = nullptr;
// The chart of one result.
inline Form8* Form8 = nullptr;
// The chart of the user's results over time.
inline Form9* Form9 = nullptr;
// Set by the login window when the typed password matched.
inline bool LoginOk = false;

// The logged-in user: the current row of the login query.
Query& CurrentUser();
// Ends the event loop and so the program, without asking anything.
void EndProgram();
} // namespace refs

// The start-up sequence and the life of every window. Creating a Program opens the database
// and creates the windows, hidden; login() shows the login window; run() the main window.
class Program {
public:
    // Throws DbError when the database cannot be opened.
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

private:
    void createAll(const QString& databaseFile, const QString& databasePassword);
    void destroyAll();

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
