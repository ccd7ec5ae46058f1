#pragma once

#include <functional>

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
// The start-up sequence sets them; they are valid while it keeps the program alive.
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
// Ends the program without asking anything, by the way the start-up sequence set.
void EndProgram();
void setEndProgram(std::function<void()> end);
} // namespace refs
