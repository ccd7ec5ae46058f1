/*
 * Builds the Russian messages of DbError. wording gives, for each Cause, what happened (with %1
 * for the subject) and a remedy. sentenceFor fills in the subject and joins the remedy to a
 * closing clause that depends on the Phase. The constructor stores the StartUp sentence, followed
 * by the engine's text, as what(), and sentence() rebuilds the text for any phase from the stored
 * cause and subject. missingFileSentence is a message of its own for a database file that was not
 * found; it quotes the path for a shell.
 */
#include "data/dberror.h"

#include "data/dbsettings.h"

#include <QRegularExpression>

namespace {

// Two UTF-8 literals, decoded with fromUtf8 by sentenceFor.
struct Wording {
    const char* happened; // %1: the subject
    const char* remedy;   // an imperative, completed by the phase; empty: only the phase's own
};

// The remedies of Unreachable and ConnectionLost end in a comma, because sentenceFor appends " и "
// and the phase clause to them.
Wording wording(DbError::Cause cause)
{
    using C = DbError::Cause;
    switch (cause) {
    case C::NotFound:
        return {
            "Файл базы данных «%1» не найден.",
            "Положите файл в папку, из которой запускается программа, или создайте его командой «pedassess-db init»"};
    case C::IsFolder:
        return {"На месте файла базы данных «%1» находится папка.", "Укажите путь к самому файлу базы данных"};
    case C::CannotOpen:
        return {"Не удалось открыть файл базы данных «%1».", "Проверьте права доступа к файлу"};
    case C::Empty:
        return {"Файл базы данных «%1» пуст.", "Восстановите базу данных из резервной копии"};
    case C::Foreign:
        return {"Файл «%1» — не база данных программы.", "Укажите файл базы данных программы"};
    case C::WrongKey:
        return {"Указан неверный пароль базы данных: он не подходит к файлу «%1».", "Укажите верный пароль"};
    // The only wording with %2 and %3; sentenceFor fills them with the user's and the system-wide
    // settings file.
    case C::NoKeyHere:
        return {"Файл базы данных «%1» зашифрован своим ключом, а на этом компьютере ключ не задан: нет ни "
                "переменной окружения PEDASSESS_DB_PASSWORD, ни ключа database/password в файле настроек (%2 — для "
                "одного пользователя, %3 — для всех пользователей компьютера).",
                "На первом компьютере, где программа открывает этот файл, команда «pedassess-db config» покажет, в "
                "каком файле настроек записан ключ; перенесите оттуда строку password= раздела [database] в такой "
                "же файл на этом компьютере (доступный только его владельцу или группе учителей)"};
    case C::MissingTable:
        return {"В базе данных нет таблицы «%1».", "Восстановите базу данных из резервной копии"};
    case C::Busy:
        return {"База данных «%1» занята другой программой.", "Подождите минуту"};
    case C::ReadOnly:
        return {"Файл базы данных «%1» доступен только для чтения.", "Разрешите запись в файл"};
    case C::Replaced:
        return {"Файл базы данных «%1» заменён другим, пока программа с ним работала (сменён его ключ или он "
                "восстановлен из копии); в прежний файл ничего не записано.",
                "Закройте программу, запустите её снова"};
    case C::Full:
        return {"На диске с файлом базы данных «%1» нет свободного места.", "Освободите место на диске"};
    case C::Corrupt:
        return {"Файл базы данных «%1» повреждён.", "Восстановите базу данных из резервной копии"};
    case C::IoError:
        return {"Не удалось прочитать или записать файл базы данных «%1».", "Проверьте диск"};
    case C::Constraint:
        // This sentence has no %1, so the subject is dropped: sentenceFor calls arg only where the
        // placeholder is present.
        return {"База данных отказалась принять изменение.", "Проверьте введённые данные"};
    case C::BadUrl:
        return {"Адрес сервера базы данных «%1» записан с ошибкой.",
                "Исправьте его в ключе database/url файла настроек или в переменной PEDASSESS_DATABASE_URL"};
    case C::Unreachable:
        return {"Сервер базы данных «%1» недоступен.",
                "Проверьте, что сервер запущен и что компьютер подключён к сети,"};
    case C::AuthFailed:
        return {"Сервер базы данных «%1» не принял имя пользователя или пароль.",
                "Проверьте пароль в файле ~/.pgpass (или в переменной PGPASSWORD) и имя пользователя в адресе"};
    case C::NoDatabase:
        return {"На сервере нет базы данных, указанной в адресе «%1».",
                "Проверьте имя базы данных в адресе или создайте её (createdb) и таблицы командой "
                "«pedassess-db init --url АДРЕС»"};
    case C::TlsRefused:
        return {"Сервер базы данных «%1» не установил защищённое соединение (TLS), которое требует адрес.",
                "Включите TLS (ssl = on) на сервере или, если сеть надёжна, уберите sslmode=require из адреса"};
    case C::ConnectionLost:
        return {"Связь с сервером базы данных «%1» прервалась.",
                "Проверьте, что сервер работает (программа подключится к нему снова сама),"};
    case C::NoTables:
        return {"В базе данных «%1» на сервере нет таблиц программы.",
                "Создайте их командой «pedassess-db init --url АДРЕС» или проверьте имя базы данных в адресе"};
    case C::SettingsUnwritable:
        return {"Не удалось записать файл настроек «%1» или закрыть его от посторонних.",
                "Проверьте права доступа к нему и к его папке (общий файл компьютера в /etc/xdg может изменить "
                "только администратор: выполните команду через sudo)"};
    case C::Other:
    case C::Message:
        break;
    }
    // Other and Message, and any value not listed, get the generic sentence with an empty remedy.
    return {"Ошибка базы данных «%1».", ""};
}

QString sentenceFor(DbError::Cause cause, const QString& subject, DbError::Phase phase)
{
    // A program's own text is shown as it is, with no remedy or phase clause.
    if (cause == DbError::Cause::Message)
        return subject;
    // Message never reaches wording, so its generic fallback applies only to Other.
    const Wording w = wording(cause);
    QString happened = QString::fromUtf8(w.happened);
    if (cause == DbError::Cause::NoKeyHere)
        happened = happened.arg(subject, dbsettings::settingsFile(), dbsettings::systemSettingsFile());
    else if (happened.contains(QLatin1String("%1")))
        happened = happened.arg(subject);
    const QString remedy = QString::fromUtf8(w.remedy);
    // At start-up the program ends, so the remedy comes before starting again; later the
    // action is skipped and whatever the windows hold stays, so it may simply be repeated.
    const QString then = [phase] {
        switch (phase) {
        case DbError::Phase::StartUp:
            return QStringLiteral("запустите программу снова.");
        case DbError::Phase::Command:
            return QStringLiteral("повторите команду.");
        case DbError::Phase::Running:
            break;
        }
        return QStringLiteral("повторите действие: всё, что вы отметили и ввели, осталось на месте.");
    }();
    // With no remedy the phase clause becomes a sentence of its own: "Ошибка базы данных «x».
    // Запустите программу снова."
    if (remedy.isEmpty())
        return happened + QLatin1Char(' ') + then.left(1).toUpper() + then.mid(1);
    // Busy at Command gives "База данных «x» занята другой программой. Подождите минуту и
    // повторите команду."
    return happened + QLatin1Char(' ') + remedy + QStringLiteral(" и ") + then;
}

QString join(const QString& sentence, const QString& engineText)
{
    // The engine's text goes on its own line, and only when there is one.
    return engineText.isEmpty() ? sentence : sentence + QLatin1Char('\n') + engineText;
}

} // namespace

// The subject holds the whole text, so sentence() returns it unchanged for every phase, and
// engineText stays empty.
DbError::DbError(const QString& text) : std::runtime_error(text.toStdString()), cause_(Cause::Message), subject_(text)
{
}

// what() is fixed at construction with the StartUp wording; sentence(phase) computes the other
// phases afresh.
DbError::DbError(Cause cause, const QString& subject, const QString& engineText)
    : std::runtime_error(join(sentenceFor(cause, subject, Phase::StartUp), engineText).toStdString()), cause_(cause),
      subject_(subject), engineText_(engineText)
{
}

QString DbError::sentence(Phase phase) const
{
    return sentenceFor(cause_, subject_, phase);
}

namespace {
// A path as it is typed in a terminal: quoted where it holds a blank or a quote.
QString shellWord(const QString& path)
{
    // Letters, digits and underscores (Unicode-aware), plus @%+=:,./-; anything else, an empty
    // path included, gets quoted.
    static const QRegularExpression plain(QStringLiteral("^[\\w@%+=:,./-]+$"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    if (plain.match(path).hasMatch())
        return path;
    // Inside single quotes, each quote becomes '\'' (close, escaped quote, reopen): /home/a b/it's
    // becomes '/home/a b/it'\''s'.
    return QLatin1Char('\'') + QString(path).replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}
} // namespace

QString DbError::missingFileSentence(const QString& file, const QString& namedBy, const QString& userFile,
                                     const QString& systemFile)
{
    // Five string arguments fill %1 to %5 in order: %1 shows the path as it is, while %5 is its
    // shell form inside the command.
    return QStringLiteral("Файл базы данных не найден: программа искала его по пути «%1» (%2). Создайте его командой "
                          "«pedassess-db init --file %5» или укажите путь к имеющемуся файлу в ключе database/file "
                          "файла настроек: %3 — для одного пользователя, %4 — для всех пользователей компьютера. "
                          "Затем запустите программу снова.")
        .arg(file, namedBy, userFile, systemFile, shellWord(file));
}
