#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

// A PostgreSQL server of the tests' own: a fresh cluster (initdb) in a temporary folder,
// listening only on a Unix socket in that folder, with password authentication. When the
// tests run as root it runs as the postgres system user, since the server refuses root. It
// dies with the test process (parent-death signal) and is stopped when the fixture goes.
class PgServer {
public:
    static constexpr const char* kUser = "pedassess";
    static inline const QString kPassword = QStringLiteral("server-test-password");

    // The server all tests of this process share, started on first use. One that cannot be
    // made or started ends the test program with the server's log: the tests that need it
    // fail, they are never skipped.
    static PgServer& shared();
    ~PgServer();
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    QString socketDir() const;
    // A database on this server as the program is given it. Without a password in it, the
    // password comes from the pgpass file that PGPASSFILE names, as libpq does it.
    QString url(const QString& database) const;
    QString url(const QString& database, const QString& user, const QString& password) const;

    // Stops the server as an administrator does (fast: sessions are ended), and starts it
    // again on the same folder. Return false (with the log in error) when they could not.
    bool stop();
    bool start(QString* error = nullptr);
    bool isRunning() const;

    // A fresh empty database, and dropping one (sessions on it are ended).
    QString createDatabase();
    void dropDatabase(const QString& name);
    // One statement as the server's superuser in database "postgres".
    void admin(const QString& sql);

private:
    PgServer() = default;
    bool create(QString* error);
    QString path(const QString& name) const { return dir_.filePath(name); }
    QString log() const;

    // In /tmp whatever TMPDIR says: the server's account must pass through every folder
    // above it, and a socket's path is limited to 107 bytes.
    QTemporaryDir dir_{QStringLiteral("/tmp/pedassess-pg-XXXXXX")};
    QString bin_;
    std::unique_ptr<QProcess> server_;
    int databases_ = 0;
};
