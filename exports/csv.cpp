/*
 * Turns a ResultTable into CSV written through a SafeFile. writeCsv opens the file, and writeRows
 * emits a leading marker, the title line and one line per row, each built by csvLine from
 * csvField. Only commit puts the file in place, and safefile errors are rethrown as ExportError.
 */
#include "exports/csv.h"

#include "data/safefile.h"

namespace {
constexpr char kSeparator = ';';
constexpr int kRowsPerProgress = 4096;

QByteArray csvLine(const std::vector<QString>& fields)
{
    QString line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += QLatin1Char(kSeparator);
        line += csvField(fields[i]);
    }
    line += QLatin1String("\r\n");
    return line.toUtf8();
}

void writeRows(const ResultTable& table, safefile::SafeFile& file, const ExportProgress& progress)
{
    file.write("\xEF\xBB\xBF");
    std::vector<QString> fields;
    for (const ExportColumn& column : table.columns)
        fields.push_back(column.title);
    file.write(csvLine(fields));
    const int total = int(table.rows.size());
    for (int row = 0; row < total; ++row) {
        fields.clear();
        for (const QVariant& value : table.rows[size_t(row)])
            fields.push_back(displayText(value));
        file.write(csvLine(fields));
        // The check runs on rows 0, 4096, 8192 and so on rather than on every line, so a write
        // failure is noticed within one batch, and progress is reported at the same rate.
        if (row % kRowsPerProgress == 0) {
            file.throwIfFailed(); // a full disk stops the export early
            if (progress)
                progress(row, total);
        }
    }
}
} // namespace

QString csvField(const QString& text)
{
    // A spreadsheet takes a cell that begins so for a formula: the apostrophe makes it text
    // (OWASP's advice on CSV injection), and the quotes keep it one cell.
    const bool formula = !text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front());
    const bool quoted = formula || text.contains(QLatin1Char(kSeparator)) || text.contains(QLatin1Char('"'))
                        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quoted)
        return text;
    // The apostrophe goes in before quotes are doubled, so =a"b becomes "'=a""b". An empty field
    // is never quoted.
    QString doubled = formula ? QLatin1Char('\'') + text : text;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

void writeCsv(const ResultTable& table, const QString& path, const ExportProgress& progress)
{
    try {
        safefile::SafeFile file(path);
        writeRows(table, file, progress);
        file.commit();
    } catch (const safefile::Error& e) {
        throw ExportError(e.sentence(), e.detail());
    }
    // Reported once more after commit, so the caller sees done equal to total only once the file
    // is in place.
    if (progress)
        progress(int(table.rows.size()), int(table.rows.size()));
}
