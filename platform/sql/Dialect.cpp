/*
 * Rewrites the program's SQL dialect into SQLite text by editing a token list. tokenize() keeps
 * literals, quoted names and comments whole. translateSql() numbers the parameters over the whole
 * text, cuts it at semicolons, and passes each statement's tokens to the create-table, alter-table
 * and substring rewriters. These change token texts in place, and then the tokens are joined
 * again, so untouched spacing and comments come through as written.
 */
#include "sql/Dialect.h"

#include "sql/DatabaseError.h"

#include <QSet>

namespace sql {

namespace {

enum class Kind { Space, Comment, Word, Literal, Param, Punct, Semicolon };

struct Token {
    Kind kind;
    QString text;
};

bool isWordStart(QChar c) { return c.isLetter() || c == u'_'; }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_' || c == u'$'; }

// Splits the text into tokens; string literals, quoted names and comments stay whole.
std::vector<Token> tokenize(const QString &s)
{
    std::vector<Token> out;
    const qsizetype n = s.size();
    qsizetype i = 0;
    // Returns the index just past the matching closing character, or n when the text ends first,
    // so an unterminated literal runs to the end.
    auto until = [&](qsizetype from, QChar close) {
        qsizetype j = from + 1;
        while (j < n) {
            if (s[j] == close) {
                // A doubled quote, as in 'it''s', stays inside the literal; a doubled ] does not,
                // so [a]]b] ends at its first ].
                if (close != u']' && j + 1 < n && s[j + 1] == close) { // doubled quote
                    j += 2;
                    continue;
                }
                return j + 1;
            }
            ++j;
        }
        return n;
    };
    while (i < n) {
        const QChar c = s[i];
        qsizetype j = i + 1;
        Kind kind = Kind::Punct;
        if (c.isSpace()) {
            while (j < n && s[j].isSpace())
                ++j;
            kind = Kind::Space;
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            while (j < n && s[j] != u'\n')
                ++j;
            kind = Kind::Comment;
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            const qsizetype end = s.indexOf(QStringLiteral("*/"), i + 2);
            j = end < 0 ? n : end + 2;
            kind = Kind::Comment;
        } else if (c == u'\'' || c == u'"' || c == u'`') {
            j = until(i, c);
            kind = Kind::Literal;
        } else if (c == u'[') {
            j = until(i, u']');
            kind = Kind::Literal;
        } else if (c == u':' && i + 1 < n && isWordStart(s[i + 1])) {
            j = i + 2;
            while (j < n && isWordChar(s[j]))
                ++j;
            kind = Kind::Param;
        } else if (isWordChar(c)) {
            while (j < n && isWordChar(s[j]))
                ++j;
            kind = Kind::Word;
        } else if (c == u';') {
            kind = Kind::Semicolon;
        }
        out.push_back({kind, s.mid(i, j - i)});
        i = j;
    }
    return out;
}

bool significant(const Token &t) { return t.kind != Kind::Space && t.kind != Kind::Comment; }

bool isWord(const Token &t, QLatin1StringView w)
{
    return t.kind == Kind::Word && t.text.compare(w, Qt::CaseInsensitive) == 0;
}

bool isPunct(const Token &t, QChar c) { return t.kind == Kind::Punct && t.text.size() == 1 && t.text[0] == c; }

bool isTextType(const Token &t)
{
    static const QSet<QString> types = {
        QStringLiteral("char"),   QStringLiteral("varchar"), QStringLiteral("nchar"),
        QStringLiteral("nvarchar"), QStringLiteral("character"), QStringLiteral("text"),
        QStringLiteral("memo"),   QStringLiteral("clob"),    QStringLiteral("nclob"),
        QStringLiteral("string"), QStringLiteral("widestring"),
    };
    return t.kind == Kind::Word && types.contains(t.text.toLower());
}

QString unquote(const QString &name)
{
    // Strips the first and last character of a double-quoted, bracketed or backquoted name; other
    // text comes back unchanged.
    if (name.size() >= 2 && (name[0] == u'"' || name[0] == u'[' || name[0] == u'`'))
        return name.mid(1, name.size() - 2);
    return name;
}

// The significant tokens' indices of toks[from, to).
std::vector<size_t> sigIndices(const std::vector<Token> &toks, size_t from, size_t to)
{
    std::vector<size_t> out;
    for (size_t i = from; i < to; ++i)
        if (significant(toks[i]))
            out.push_back(i);
    return out;
}

// A column definition in toks[from, to): gives a text column without a collation of its
// own the Polish collation, right after its type (and the type's size).
void collateColumn(std::vector<Token> &toks, size_t from, size_t to)
{
    const auto sig = sigIndices(toks, from, to);
    // sig[0] is the column name and sig[1] its type.
    if (sig.size() < 2)
        return;
    // A table constraint such as 'primary key (a, b)' also arrives here as one list item, and its
    // first word skips it.
    static const char *constraints[] = {"constraint", "primary", "unique", "check", "foreign"};
    for (const char *k : constraints)
        if (isWord(toks[sig[0]], QLatin1StringView(k)))
            return;
    for (size_t i : sig)
        if (isWord(toks[i], QLatin1StringView("collate")))
            return;
    if (!isTextType(toks[sig[1]]))
        return;
    size_t at = sig[1];
    // A size moves the collation after the closing parenthesis: 'name varchar(40) not null'
    // becomes 'name varchar(40) COLLATE pl not null'.
    if (sig.size() > 2 && isPunct(toks[sig[2]], u'(')) {
        for (size_t k = 3; k < sig.size(); ++k)
            if (isPunct(toks[sig[k]], u')')) {
                at = sig[k];
                break;
            }
    }
    toks[at].text += QStringLiteral(" COLLATE ") + QLatin1StringView(polishCollation);
}

// "create table T [DEFAULT LOCALE n] ( ... )": drops the locale clause and, for 1045,
// collates T's text columns.
void mapCreateTable(std::vector<Token> &toks, const std::vector<size_t> &sig)
{
    size_t k = 2;
    while (k < sig.size() && (isWord(toks[sig[k]], QLatin1StringView("if")) || isWord(toks[sig[k]], QLatin1StringView("not"))
                              || isWord(toks[sig[k]], QLatin1StringView("exists"))))
        ++k;
    ++k; // the table name
    // Without 'default locale n' straight after the name, the statement stays as written.
    if (k + 2 >= sig.size() || !isWord(toks[sig[k]], QLatin1StringView("default"))
        || !isWord(toks[sig[k + 1]], QLatin1StringView("locale")))
        return;
    const QString locale = toks[sig[k + 2]].text;
    if (locale != QLatin1StringView("1045"))
        throw DatabaseError(QStringLiteral("Nieobsługiwane ustawienie regionalne tabeli: %1").arg(locale));
    // Clearing the texts from 'default' to the number, spaces included, removes the clause without
    // shifting any index in sig.
    for (size_t i = sig[k]; i <= sig[k + 2]; ++i)
        toks[i].text.clear();
    k += 3;
    if (k >= sig.size() || !isPunct(toks[sig[k]], u'('))
        return;
    int depth = 0;
    size_t start = sig[k] + 1;
    // Depth is 1 inside the column list, so the comma in numeric(10,2) does not split an item.
    for (size_t i = sig[k]; i < toks.size(); ++i) {
        if (isPunct(toks[i], u'(')) {
            ++depth;
        } else if (isPunct(toks[i], u')')) {
            if (--depth == 0) {
                collateColumn(toks, start, i);
                return;
            }
        } else if (depth == 1 && isPunct(toks[i], u',')) {
            collateColumn(toks, start, i);
            start = i + 1;
        }
    }
}

// "alter table T add [column] C <type> ...": collates a new text column of a table
// whose text columns are collated.
bool mapAlterTableAdd(std::vector<Token> &toks, const std::vector<size_t> &sig, const LocalizedTableTest &isLocalized)
{
    // Needs alter, table, a name, add and at least one more token.
    if (sig.size() < 5 || !isWord(toks[sig[3]], QLatin1StringView("add")))
        return false;
    size_t k = 4;
    if (isWord(toks[sig[k]], QLatin1StringView("column")))
        ++k;
    if (k + 1 >= sig.size() || !isTextType(toks[sig[k + 1]]))
        return false;
    // Collates only when a test is given and reports the table as localized; the column definition
    // runs to the end of the statement.
    if (isLocalized && isLocalized(unquote(toks[sig[2]].text)))
        collateColumn(toks, sig[k], toks.size());
    // True means the result depended on the table test, even if nothing was added, so the
    // translation is not cached.
    return true;
}

// "substring(x from a for b)" -> "substr(x , a , b)".
void mapSubstring(std::vector<Token> &toks)
{
    for (size_t i = 0; i < toks.size(); ++i) {
        if (!isWord(toks[i], QLatin1StringView("substring")))
            continue;
        // Only 'substring' followed, past spaces and comments, by '(' counts as a call.
        size_t p = i + 1;
        while (p < toks.size() && !significant(toks[p]))
            ++p;
        if (p >= toks.size() || !isPunct(toks[p], u'('))
            continue;
        toks[i].text = QStringLiteral("substr");
        int depth = 0;
        for (size_t j = p; j < toks.size(); ++j) {
            if (isPunct(toks[j], u'('))
                ++depth;
            else if (isPunct(toks[j], u')') && --depth == 0)
                break;
            else if (depth == 1 && (isWord(toks[j], QLatin1StringView("from")) || isWord(toks[j], QLatin1StringView("for"))))
                toks[j] = {Kind::Punct, QStringLiteral(",")};
        }
    }
}

int paramIndex(QStringList &names, QHash<QString, int> &index, const QString &token)
{
    // Names match case-insensitively; the first spelling met is the one kept.
    const QString name = token.mid(1);
    const QString key = name.toUpper();
    auto it = index.constFind(key);
    if (it != index.constEnd())
        return *it;
    names << name;
    index.insert(key, int(names.size()) - 1);
    return int(names.size()) - 1;
}

} // namespace

Translation translateSql(const QString &text, const LocalizedTableTest &isLocalized)
{
    Translation out;
    std::vector<Token> all = tokenize(text);
    QHash<QString, int> index;
    // Numbering runs over the whole text before the split, so ':a, :B, :A' becomes '?1, ?2, ?1' in
    // every statement, with names a and B.
    for (Token &t : all)
        if (t.kind == Kind::Param)
            t.text = QStringLiteral("?%1").arg(paramIndex(out.paramNames, index, t.text) + 1);

    size_t begin = 0;
    while (begin < all.size()) {
        size_t end = begin;
        // A semicolon inside a literal or comment belongs to that token, so it never splits the
        // text.
        while (end < all.size() && all[end].kind != Kind::Semicolon)
            ++end;
        std::vector<Token> toks(all.begin() + qsizetype(begin), all.begin() + qsizetype(end));
        begin = end + 1;
        const auto sig = sigIndices(toks, 0, toks.size());
        // Pieces of only spaces or comments, as between ';;' or after a final ';', give no
        // statement.
        if (sig.empty())
            continue;
        if (sig.size() > 2 && isWord(toks[sig[0]], QLatin1StringView("create")) && isWord(toks[sig[1]], QLatin1StringView("table")))
            mapCreateTable(toks, sig);
        else if (sig.size() > 2 && isWord(toks[sig[0]], QLatin1StringView("alter")) && isWord(toks[sig[1]], QLatin1StringView("table")))
            out.cacheable = !mapAlterTableAdd(toks, sig, isLocalized) && out.cacheable;
        mapSubstring(toks);
        QString statement;
        for (const Token &t : toks)
            statement += t.text;
        out.statements.push_back(statement.trimmed().toUtf8());
    }
    return out;
}

QStringList parameterNames(const QString &text)
{
    QStringList names;
    QHash<QString, int> index;
    for (const Token &t : tokenize(text))
        if (t.kind == Kind::Param)
            paramIndex(names, index, t.text);
    return names;
}

} // namespace sql
