#include "data/passwords.h"

#include "data/dberror.h"

#include <sodium.h>
#include <sys/prctl.h>

namespace passwords {

namespace {
void initSodium()
{
    if (sodium_init() < 0)
        throw DbError(QStringLiteral("Не удалось инициализировать библиотеку libsodium."));
}
} // namespace

QString hash(const QString& password)
{
    initSodium();
    QByteArray clear = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    const int failed = crypto_pwhash_str(out, clear.constData(), quint64(clear.size()),
                                         crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE);
    wipe(clear);
    if (failed != 0)
        throw DbError(QStringLiteral("Недостаточно памяти для защиты пароля."));
    return QString::fromLatin1(out);
}

bool isHash(const QString& stored)
{
    return stored.startsWith(QLatin1String(crypto_pwhash_argon2id_STRPREFIX));
}

bool matches(const QVariant& stored, const QString& typed)
{
    if (stored.isNull())
        return false;
    const QString text = stored.toString();
    if (!isHash(text))
        return text == typed;
    initSodium();
    const QByteArray h = text.toLatin1();
    QByteArray clear = typed.toUtf8();
    const bool verified = crypto_pwhash_str_verify(h.constData(), clear.constData(), quint64(clear.size())) == 0;
    wipe(clear);
    return verified;
}

void keepOutOfCoreFiles()
{
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

void wipe(QString& text)
{
    if (text.isDetached())
        sodium_memzero(text.data(), size_t(text.size()) * sizeof(QChar));
    text.clear();
}

void wipe(QByteArray& bytes)
{
    if (bytes.isDetached())
        sodium_memzero(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}

} // namespace passwords
