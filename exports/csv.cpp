#include "exports/csv.h"

#include <QSaveFile>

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
} // namespace

QString csvField(const QString& text)
{
    const bool quoted = text.contains(QLatin1Char(kSeparator)) || text.contains(QLatin1Char('"'))
                        || text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
    if (!quoted)
        return text;
    QString doubled = text;
    doubled.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + doubled + QLatin1Char('"');
}

void writeCsv(const ResultTable& table, const QString& path, const ExportProgress& progress)
{
    // QSaveFile writes beside the target and replaces it only when everything was written.
    QSaveFile file(path);
    const auto fail = [&] { throw ExportError(cannotWriteSentence(path), file.errorString()); };
    if (!file.open(QIODevice::WriteOnly))
        fail();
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
        if (file.write(csvLine(fields)) < 0)
            fail();
        if (progress && row % kRowsPerProgress == 0)
            progress(row, total);
    }
    if (!file.commit())
        fail();
    if (progress)
        progress(total, total);
}
