/*
 * Runs a private PostgreSQL server for the tests. shared() makes a single instance on first use:
 * create() finds the newest installed server binaries, prepares a temporary folder with data,
 * socket and password files owned by the server's account, and runs initdb; start() then launches
 * postgres with TCP disabled, listening only on a Unix socket in that folder, and polls with
 * PQping until it answers. Tests reach it through url() and create or drop numbered databases with
 * admin statements. Both child processes are tied to the test process by a parent-death signal,
 * and stop() or the destructor shuts the server down.
 */
#include "pgserver.h"

#include "data/pgconnection.h"

#include <QDir>
#include <QFile>
#include <QThread>
#include <QVersionNumber>
#include <csignal>
#include <grp.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

constexpr int kPort = 5432; // the socket lies in the fixture's own folder: no other server meets it

// The newest installed server's programs (Debian: /usr/lib/postgresql/VERSION/bin).
QString serverBin()
{
    // Each version folder counts only if it holds bin/postgres; the highest version number wins,
    // and the result is empty when none qualifies.
    const QDir root(QStringLiteral("/usr/lib/postgresql"));
    QString best;
    QVersionNumber newest;
    for (const QString& version : root.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QVersionNumber number = QVersionNumber::fromString(version);
        if (QFile::exists(root.filePath(version + QStringLiteral("/bin/postgres"))) && number > newest) {
            newest = number;
            best = root.filePath(version + QStringLiteral("/bin"));
        }
    }
    return best;
}

struct Account {
    // Defaults to the effective ids of the test process; serverAccount changes them only when
    // running as root and a postgres user exists.
    uid_t uid = ::geteuid();
    gid_t gid = ::getegid();
};

// Root runs the server as the postgres user; anybody else as themselves.
Account serverAccount()
{
    Account account;
    if (account.uid == 0) {
        if (const passwd* pw = ::getpwnam("postgres")) {
            account.uid = pw->pw_uid;
            account.gid = pw->pw_gid;
        }
    }
    return account;
}

// A process of the server's account that dies with the test process.
void runAs(QProcess& process, const Account& account, int deathSignal)
{
    // The modifier runs in the child after fork and before exec, so the identity change affects
    // only the server program.
    process.setChildProcessModifier([account, deathSignal] {
        if (::geteuid() != account.uid) {
            // Supplementary groups and the group id are dropped before setuid, since after setuid
            // the process no longer has the right to change them; any failure ends the child with
            // status 126 rather than running the program under the wrong account.
            if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
                ::_exit(126);
        }
        ::prctl(PR_SET_PDEATHSIG, deathSignal); // after setuid, which clears it
    });
}

bool own(const QString& path, const Account& account, QFile::Permissions permissions)
{
    // Permissions are set before the ownership change, and the && stops at the first failure.
    return QFile::setPermissions(path, permissions)
           && ::chown(QFile::encodeName(path).constData(), account.uid, account.gid) == 0;
}

} // namespace

PgServer& PgServer::shared()
{
    // The static local's initialiser runs once, on the first call; a failed create or start ends
    // the whole test run through qFatal.
    static PgServer server; // stopped by its destructor when the process ends
    static const bool started = [] {
        QString error;
        if (!server.create(&error) || !server.start(&error))
            qFatal("The tests' PostgreSQL server could not start:\n%s", qPrintable(error));
        return true;
    }();
    Q_UNUSED(started);
    return server;
}

bool PgServer::create(QString* error)
{
    bin_ = serverBin();
    if (bin_.isEmpty()) {
        *error = QStringLiteral("no server in /usr/lib/postgresql/*/bin (scripts/install-deps.sh installs it)");
        return false;
    }
    if (!dir_.isValid()) {
        *error = dir_.errorString();
        return false;
    }
    const Account account = serverAccount();
    const auto all = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    // The server's account passes through the folder to its data, socket and password file.
    QFile::setPermissions(dir_.path(), all | QFile::ExeGroup | QFile::ExeOther);
    QDir().mkpath(path(QStringLiteral("data")));
    QDir().mkpath(path(QStringLiteral("run")));
    QFile pw(path(QStringLiteral("pw")));
    pw.open(QIODevice::WriteOnly);
    // initdb reads the superuser's password from this file through --pwfile.
    pw.write(kPassword.toUtf8() + '\n');
    pw.close();
    QFile pass(path(QStringLiteral("pgpass")));
    pass.open(QIODevice::WriteOnly);
    // Matches any host, port and database for kUser, so libpq clients opened by the tests find the
    // password without it appearing in the URL.
    pass.write(QByteArray("*:*:*:") + kUser + ':' + kPassword.toUtf8() + '\n');
    pass.close();
    QFile::setPermissions(pass.fileName(), QFile::ReadOwner | QFile::WriteOwner); // libpq ignores others
    // PostgreSQL refuses a data folder that others can access, so data is owner-only; run also
    // lets others read and enter it so clients can reach the socket; pw is made read-only for the
    // server's account.
    if (!own(path(QStringLiteral("data")), account, all)
        || !own(path(QStringLiteral("run")), account, all | QFile::ReadOther | QFile::ExeOther)
        || !own(pw.fileName(), account, QFile::ReadOwner)) {
        *error = QStringLiteral("cannot hand the folder %1 to the server's account").arg(dir_.path());
        return false;
    }
    // Set in the test process's own environment, so every later libpq connection, PQping included,
    // uses this file.
    qputenv("PGPASSFILE", QFile::encodeName(pass.fileName()));

    QProcess initdb;
    runAs(initdb, account, SIGKILL);
    initdb.setProcessChannelMode(QProcess::MergedChannels);
    // scram-sha-256 makes every connection authenticate with the password; UTF8, the C locale and
    // --no-sync are passed so the cluster is created without syncing to disk.
    initdb.start(bin_ + QStringLiteral("/initdb"),
                 {QStringLiteral("-D"), path(QStringLiteral("data")), QStringLiteral("-U"), QString::fromLatin1(kUser),
                  QStringLiteral("--pwfile=") + pw.fileName(), QStringLiteral("--auth=scram-sha-256"),
                  QStringLiteral("-E"), QStringLiteral("UTF8"), QStringLiteral("--locale=C"),
                  QStringLiteral("--no-sync")});
    // A timeout, a crash or a non-zero exit each count as failure, and the merged output is
    // included in the error.
    if (!initdb.waitForFinished(120000) || initdb.exitStatus() != QProcess::NormalExit || initdb.exitCode() != 0) {
        *error = QStringLiteral("initdb failed: ") + initdb.errorString() + QLatin1Char('\n')
                 + QString::fromLocal8Bit(initdb.readAll());
        return false;
    }
    return true;
}

QString PgServer::log() const
{
    QFile file(path(QStringLiteral("server.log")));
    // Only the last 4000 bytes are kept, enough for recent errors without flooding the message.
    return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll().right(4000)) : QString();
}

bool PgServer::start(QString* error)
{
    if (isRunning())
        return true;
    server_ = std::make_unique<QProcess>();
    // Its death as the test process's: an immediate stop, the server's children included.
    runAs(*server_, serverAccount(), SIGQUIT);
    server_->setProcessChannelMode(QProcess::MergedChannels);
    // Appending keeps the output of earlier starts in the same file.
    server_->setStandardOutputFile(path(QStringLiteral("server.log")), QIODevice::Append);
    server_->start(bin_ + QStringLiteral("/postgres"),
                   {QStringLiteral("-D"), path(QStringLiteral("data")), QStringLiteral("-k"), socketDir(),
                    QStringLiteral("-p"), QString::number(kPort), QStringLiteral("-c"),
                    QStringLiteral("listen_addresses="), QStringLiteral("-c"), QStringLiteral("fsync=off"),
                    QStringLiteral("-c"), QStringLiteral("max_connections=80")});
    // Names the socket folder as host, so the ping goes over the Unix socket; connect_timeout
    // bounds each attempt to 2 seconds.
    const QByteArray ping = QStringLiteral("host=%1 port=%2 dbname=postgres user=%3 connect_timeout=2")
                                .arg(socketDir())
                                .arg(kPort)
                                .arg(QLatin1String(kUser))
                                .toUtf8();
    // Bounded: 60 s for a slow machine's first start with recovery.
    for (int i = 0; i < 600 && server_->state() != QProcess::NotRunning; ++i) {
        if (PQping(ping.constData()) == PQPING_OK)
            return true;
        QThread::msleep(100);
    }
    if (error)
        *error = QStringLiteral("the server did not answer; its log:\n") + log();
    // Dropping the process object means isRunning reports false afterwards, so a later start
    // launches a fresh process.
    server_.reset();
    return false;
}

bool PgServer::stop()
{
    if (!isRunning())
        return true;
    ::kill(pid_t(server_->processId()), SIGINT); // fast shutdown, as pg_ctl stop does
    // Waits up to 60 s; the object is dropped either way, and the return value tells whether the
    // server exited in time.
    const bool stopped = server_->waitForFinished(60000);
    server_.reset();
    return stopped;
}

bool PgServer::isRunning() const
{
    return server_ && server_->state() != QProcess::NotRunning;
}

PgServer::~PgServer()
{
    if (isRunning()) {
        ::kill(pid_t(server_->processId()), SIGQUIT); // immediate: nothing of it is kept
        // If the server has not ended after 30 s, QProcess::kill sends SIGKILL.
        if (!server_->waitForFinished(30000))
            server_->kill();
    }
}

QString PgServer::socketDir() const
{
    return path(QStringLiteral("run"));
}

QString PgServer::url(const QString& database) const
{
    // The authority has no host; the host parameter names the socket folder, which libpq treats as
    // a Unix socket directory because it is an absolute path.
    return QStringLiteral("postgresql://%1@/%2?host=%3&port=%4")
        .arg(QLatin1String(kUser), database, socketDir())
        .arg(kPort);
}

QString PgServer::url(const QString& database, const QString& user, const QString& password) const
{
    return QStringLiteral("postgresql://%1:%2@/%3?host=%4&port=%5")
        .arg(user, password, database, socketDir())
        .arg(kPort);
}

void PgServer::admin(const QString& sql)
{
    // Statements go through the postgres database, so creating or dropping a test database never
    // needs a connection to that database itself.
    PgConnection::open(url(QStringLiteral("postgres")))->execute(sql, {});
}

QString PgServer::createDatabase()
{
    // The counter is incremented before use, so the first name is test1 and each call in the
    // process gets a new one.
    const QString name = QStringLiteral("test%1").arg(++databases_);
    admin(QStringLiteral("create database %1").arg(name));
    return name;
}

void PgServer::dropDatabase(const QString& name)
{
    // "if exists" makes dropping an unknown name succeed, and force ends other sessions still
    // connected to the database before it is dropped.
    admin(QStringLiteral("drop database if exists %1 with (force)").arg(name));
}
