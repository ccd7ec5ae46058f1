#include "data/passwords.h"

#include "data/dberror.h"

#include <sodium.h>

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
    const QByteArray clear = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, clear.constData(), quint64(clear.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
        != 0)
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
    const QByteArray clear = typed.toUtf8();
    return crypto_pwhash_str_verify(h.constData(), clear.constData(), quint64(clear.size())) == 0;
}

} // namespace passwords
