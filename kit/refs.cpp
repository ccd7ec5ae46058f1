/*
 * Keeps the way set to end the program and reaches the login query through the data module.
 */
#include "kit/refs.h"

#include "data/Unit2.h"

namespace refs {
namespace {
std::function<void()> endProgram;
}

Query& CurrentUser()
{
    return *DataModule2->ADOQuery1;
}

void EndProgram()
{
    if (endProgram)
        endProgram();
}

void setEndProgram(std::function<void()> end)
{
    endProgram = std::move(end);
}
} // namespace refs
