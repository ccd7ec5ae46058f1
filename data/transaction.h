#pragma once

class Connection;

// A transaction on a connection: begun when made, rolled back when it goes unless committed,
// so that a failure between its statements leaves none of them behind. "begin immediate"
// takes the write lock at once: no other program writes between its statements.
class Transaction {
public:
    explicit Transaction(Connection& connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // Throws DbError when the engine refuses; the transaction is rolled back then.
    void commit();

private:
    Connection& connection_;
    bool open_ = true;
};
