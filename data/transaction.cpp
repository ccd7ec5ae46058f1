#include "data/transaction.h"

#include "data/database.h"

Transaction::Transaction(Connection& connection) : connection_(connection)
{
    connection_.execute(QStringLiteral("begin immediate"), {});
}

Transaction::~Transaction()
{
    if (!open_)
        return;
    try {
        connection_.execute(QStringLiteral("rollback"), {});
    } catch (...) {
        // The engine has rolled back by itself (the statement that failed took it down).
    }
}

void Transaction::commit()
{
    connection_.execute(QStringLiteral("commit"), {});
    open_ = false;
}
