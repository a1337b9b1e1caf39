#include "report/Expression.h"

#include "report/ReportErrors.h"

#include <QDateTime>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace report {

struct ExprNode {
    enum Kind { Literal, Variable, Field, Unary, Binary, Call };
    Kind kind = Literal;
    QVariant value;
    QString name;  // variable, dataset or function name
    QString name2; // field name
    QString op;
    std::vector<std::unique_ptr<ExprNode>> args;
    int height = 1; // levels of the tree from this node down
};

namespace {

bool isNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong:
    case QMetaType::ULongLong: case QMetaType::Double: case QMetaType::Float:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

bool isInteger(const QVariant &v)
{
    return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float;
}

bool isText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray
        || v.typeId() == QMetaType::QChar;
}

// A number from a value; text is read with a dot or a comma as decimal separator.
double toNumber(const QVariant &v, bool *ok)
{
    *ok = true;
    if (!v.isValid() || v.isNull())
        return 0;
    if (isNumber(v))
        return v.toDouble();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    QString s = v.toString().trimmed();
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    return s.toDouble(ok);
}

double requireNumber(const QVariant &v, const QString &what)
{
    bool ok = false;
    const double d = toNumber(v, &ok);
    if (!ok)
        throw ExpressionError(QStringLiteral("\u201e%1\u201d nie jest liczbą (%2)").arg(valueToText(v), what));
    return d;
}

QVariant numberResult(double d, bool integral)
{
    if (integral && std::fabs(d) < 9.0e15)
        return QVariant(static_cast<qlonglong>(d));
    return QVariant(d);
}

QDateTime toDateTime(const QVariant &v)
{
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return QDateTime(v.toDate(), QTime(0, 0));
    if (isText(v)) {
        const QString s = v.toString().trimmed();
        QDateTime dt = QDateTime::fromString(s, Qt::ISODate);
        if (!dt.isValid())
            dt = QDateTime(QDate::fromString(s, QStringLiteral("dd.MM.yyyy")), QTime(0, 0));
        if (dt.isValid())
            return dt;
    }
    throw ExpressionError(QStringLiteral("\u201e%1\u201d nie jest datą").arg(valueToText(v)));
}

int compareValues(const QVariant &a, const QVariant &b)
{
    if ((isNumber(a) || isNumber(b)) && !(isText(a) && isText(b))) {
        bool okA = false, okB = false;
        const double x = toNumber(a, &okA), y = toNumber(b, &okB);
        if (okA && okB)
            return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::Bool && b.typeId() == QMetaType::Bool)
        return int(a.toBool()) - int(b.toBool());
    if ((a.typeId() == QMetaType::QDate || a.typeId() == QMetaType::QDateTime)
        && (b.typeId() == QMetaType::QDate || b.typeId() == QMetaType::QDateTime)) {
        const QDateTime x = toDateTime(a), y = toDateTime(b);
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const int c = valueToText(a).compare(valueToText(b));
    return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

// ---- tokenizer and parser -------------------------------------------------------------

struct Token {
    enum Type { End, Number, String, QuotedName, Name, Op } type = End;
    QString text;
    int pos = 0;
};

class Parser {
public:
    explicit Parser(const QString &text) : s_(text) { advance(); }

    std::unique_ptr<ExprNode> parseAll()
    {
        auto node = parseOr();
        if (tok_.type != Token::End)
            fail(QStringLiteral("nieoczekiwany znak \u201e%1\u201d").arg(tok_.text));
        return node;
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        throw ExpressionError(QStringLiteral("%1 (pozycja %2)").arg(what).arg(tok_.pos + 1));
    }

    // Nesting while parsing and the height of the tree are bounded, so that a damaged
    // template cannot exhaust the stack when an expression is parsed, evaluated or freed.
    static constexpr int MaxDepth = 1000;
    [[noreturn]] void failTooDeep() const { fail(QStringLiteral("wyrażenie jest zbyt złożone")); }

    class Nesting {
    public:
        explicit Nesting(Parser &p) : p_(p)
        {
            if (p_.nesting_ >= MaxDepth)
                p_.failTooDeep();
            ++p_.nesting_;
        }
        ~Nesting() { --p_.nesting_; }
        Nesting(const Nesting &) = delete;
        Nesting &operator=(const Nesting &) = delete;

    private:
        Parser &p_;
    };

    std::unique_ptr<ExprNode> measured(std::unique_ptr<ExprNode> n) const
    {
        for (const auto &a : n->args)
            n->height = std::max(n->height, a->height + 1);
        if (n->height > MaxDepth)
            failTooDeep();
        return n;
    }

    static bool isNameStart(QChar c) { return c.isLetter() || c == QLatin1Char('_'); }
    static bool isNameChar(QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); }

    void advance()
    {
        while (i_ < s_.size() && s_[i_].isSpace())
            ++i_;
        tok_ = Token();
        tok_.pos = int(i_);
        if (i_ >= s_.size())
            return;
        const QChar c = s_[i_];
        if (c.isDigit()) {
            qsizetype j = i_;
            while (j < s_.size() && s_[j].isDigit())
                ++j;
            if (j + 1 < s_.size() && s_[j] == QLatin1Char('.') && s_[j + 1].isDigit()) {
                ++j;
                while (j < s_.size() && s_[j].isDigit())
                    ++j;
            }
            tok_.type = Token::Number;
            tok_.text = s_.mid(i_, j - i_);
            i_ = j;
        } else if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // 'text' is a string literal, "Name" a quoted field name; a doubled quote
            // stands for the quote itself.
            QString out;
            qsizetype j = i_ + 1;
            bool closed = false;
            while (j < s_.size()) {
                if (s_[j] == c) {
                    if (j + 1 < s_.size() && s_[j + 1] == c) {
                        out += c;
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                out += s_[j++];
            }
            if (!closed)
                fail(QStringLiteral("niezamknięty cudzysłów"));
            tok_.type = c == QLatin1Char('\'') ? Token::String : Token::QuotedName;
            tok_.text = out;
            i_ = j;
        } else if (isNameStart(c)) {
            qsizetype j = i_;
            while (j < s_.size() && isNameChar(s_[j]))
                ++j;
            tok_.type = Token::Name;
            tok_.text = s_.mid(i_, j - i_);
            i_ = j;
        } else {
            static const char *const twoChar[] = {"<>", "<=", ">="};
            for (const char *op : twoChar) {
                if (s_.mid(i_, 2) == QLatin1String(op)) {
                    tok_.type = Token::Op;
                    tok_.text = QLatin1String(op);
                    i_ += 2;
                    return;
                }
            }
            if (QStringLiteral("+-*/=<>(),.").contains(c)) {
                tok_.type = Token::Op;
                tok_.text = c;
                ++i_;
                return;
            }
            tok_.text = c;
            fail(QStringLiteral("nieoczekiwany znak \u201e%1\u201d").arg(c));
        }
    }

    bool isOp(const char *op) const { return tok_.type == Token::Op && tok_.text == QLatin1String(op); }
    bool isKeyword(const char *kw) const
    {
        return tok_.type == Token::Name && tok_.text.compare(QLatin1String(kw), Qt::CaseInsensitive) == 0;
    }
    void expectOp(const char *op)
    {
        if (!isOp(op))
            fail(tok_.type == Token::End ? QStringLiteral("brak \u201e%1\u201d na końcu").arg(QLatin1String(op))
                                         : QStringLiteral("oczekiwano \u201e%1\u201d").arg(QLatin1String(op)));
        advance();
    }

    std::unique_ptr<ExprNode> binary(const QString &op, std::unique_ptr<ExprNode> l, std::unique_ptr<ExprNode> r) const
    {
        auto n = std::make_unique<ExprNode>();
        n->kind = ExprNode::Binary;
        n->op = op;
        n->args.push_back(std::move(l));
        n->args.push_back(std::move(r));
        return measured(std::move(n));
    }

    std::unique_ptr<ExprNode> parseOr()
    {
        auto left = parseAnd();
        while (isKeyword("or")) {
            advance();
            left = binary(QStringLiteral("or"), std::move(left), parseAnd());
        }
        return left;
    }
    std::unique_ptr<ExprNode> parseAnd()
    {
        auto left = parseNot();
        while (isKeyword("and")) {
            advance();
            left = binary(QStringLiteral("and"), std::move(left), parseNot());
        }
        return left;
    }
    std::unique_ptr<ExprNode> parseNot()
    {
        const Nesting nesting(*this);
        if (isKeyword("not")) {
            advance();
            auto n = std::make_unique<ExprNode>();
            n->kind = ExprNode::Unary;
            n->op = QStringLiteral("not");
            n->args.push_back(parseNot());
            return measured(std::move(n));
        }
        return parseComparison();
    }
    std::unique_ptr<ExprNode> parseComparison()
    {
        auto left = parseAdditive();
        while (isOp("=") || isOp("<>") || isOp("<") || isOp(">") || isOp("<=") || isOp(">=")) {
            const QString op = tok_.text;
            advance();
            left = binary(op, std::move(left), parseAdditive());
        }
        return left;
    }
    std::unique_ptr<ExprNode> parseAdditive()
    {
        auto left = parseMultiplicative();
        while (isOp("+") || isOp("-")) {
            const QString op = tok_.text;
            advance();
            left = binary(op, std::move(left), parseMultiplicative());
        }
        return left;
    }
    std::unique_ptr<ExprNode> parseMultiplicative()
    {
        auto left = parseUnary();
        while (isOp("*") || isOp("/")) {
            const QString op = tok_.text;
            advance();
            left = binary(op, std::move(left), parseUnary());
        }
        return left;
    }
    std::unique_ptr<ExprNode> parseUnary()
    {
        const Nesting nesting(*this);
        if (isOp("-") || isOp("+")) {
            const QString op = tok_.text;
            advance();
            auto n = std::make_unique<ExprNode>();
            n->kind = ExprNode::Unary;
            n->op = op;
            n->args.push_back(parseUnary());
            return measured(std::move(n));
        }
        return parsePrimary();
    }

    std::unique_ptr<ExprNode> parsePrimary()
    {
        auto n = std::make_unique<ExprNode>();
        switch (tok_.type) {
        case Token::End:
            fail(QStringLiteral("niepełne wyrażenie"));
        case Token::Number:
            n->kind = ExprNode::Literal;
            if (tok_.text.contains(QLatin1Char('.')))
                n->value = tok_.text.toDouble();
            else {
                bool ok = false;
                const qlonglong v = tok_.text.toLongLong(&ok);
                n->value = ok ? QVariant(v) : QVariant(tok_.text.toDouble());
            }
            advance();
            return n;
        case Token::String:
            n->kind = ExprNode::Literal;
            n->value = tok_.text;
            advance();
            return n;
        case Token::QuotedName:
            fail(QStringLiteral("nazwa pola bez nazwy zbioru danych"));
        case Token::Op:
            if (isOp("(")) {
                advance();
                auto inner = parseOr();
                expectOp(")");
                return inner;
            }
            fail(QStringLiteral("nieoczekiwany znak \u201e%1\u201d").arg(tok_.text));
        case Token::Name:
            break;
        }
        const QString name = tok_.text;
        advance();
        if (name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
            n->kind = ExprNode::Literal;
            n->value = name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
            return n;
        }
        if (isOp(".")) {
            advance();
            if (tok_.type != Token::QuotedName && tok_.type != Token::Name)
                fail(QStringLiteral("oczekiwano nazwy pola po \u201e%1.\u201d").arg(name));
            n->kind = ExprNode::Field;
            n->name = name;
            n->name2 = tok_.text;
            advance();
            return n;
        }
        if (isOp("(") || name.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
            return parseCall(name);
        n->kind = ExprNode::Variable;
        n->name = name;
        return n;
    }

    std::unique_ptr<ExprNode> parseCall(const QString &name)
    {
        struct Fn { const char *name; int minArgs; int maxArgs; };
        static const Fn functions[] = {
            {"IIF", 3, 3}, {"Copy", 2, 3}, {"Length", 1, 1}, {"Trim", 1, 1}, {"UpperCase", 1, 1},
            {"FormatFloat", 2, 2}, {"FormatDateTime", 2, 2}, {"Date", 0, 0},
        };
        const Fn *fn = nullptr;
        for (const Fn &f : functions)
            if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
                fn = &f;
        if (!fn)
            fail(QStringLiteral("nieznana funkcja \u201e%1\u201d").arg(name));
        auto n = std::make_unique<ExprNode>();
        n->kind = ExprNode::Call;
        n->name = QLatin1String(fn->name);
        if (isOp("(")) {
            advance();
            if (!isOp(")")) {
                n->args.push_back(parseOr());
                while (isOp(",")) {
                    advance();
                    n->args.push_back(parseOr());
                }
            }
            expectOp(")");
        }
        const int count = int(n->args.size());
        if (count < fn->minArgs || count > fn->maxArgs)
            fail(QStringLiteral("zła liczba argumentów funkcji %1").arg(n->name));
        return measured(std::move(n));
    }

    QString s_;
    qsizetype i_ = 0;
    Token tok_;
    int nesting_ = 0;
};

QVariant eval(const ExprNode &n, EvalContext &ctx);

QVariant evalCall(const ExprNode &n, EvalContext &ctx)
{
    const QString &f = n.name;
    auto arg = [&](int i) { return eval(*n.args[size_t(i)], ctx); };
    if (f == QLatin1String("IIF"))
        return valueToBool(arg(0)) ? arg(1) : arg(2);
    if (f == QLatin1String("Copy")) {
        const QString s = valueToText(arg(0));
        // Positions beyond any text's length are clamped first, so a huge or non-finite
        // number never reaches the integer conversion.
        auto position = [&](const QVariant &v) {
            const double d = requireNumber(v, f);
            if (!(d > -1e15))
                return qlonglong(-1);
            return d < 1e15 ? qlonglong(d) : qlonglong(1e15);
        };
        qlonglong index = position(arg(1));
        qlonglong count = n.args.size() > 2 ? position(arg(2)) : s.size();
        if (index < 1)
            index = 1;
        if (index > s.size() || count <= 0)
            return QString();
        return s.mid(index - 1, qMin<qlonglong>(count, s.size()));
    }
    if (f == QLatin1String("Length"))
        return QVariant(qlonglong(valueToText(arg(0)).size()));
    if (f == QLatin1String("Trim")) {
        QString s = valueToText(arg(0));
        qsizetype a = 0, b = s.size();
        while (a < b && s[a].unicode() <= 32)
            ++a;
        while (b > a && s[b - 1].unicode() <= 32)
            --b;
        return s.mid(a, b - a);
    }
    if (f == QLatin1String("UpperCase"))
        return valueToText(arg(0)).toUpper();
    if (f == QLatin1String("FormatFloat"))
        return formatFloat(valueToText(arg(0)), requireNumber(arg(1), f));
    if (f == QLatin1String("FormatDateTime"))
        return formatDateTime(valueToText(arg(0)), toDateTime(arg(1)));
    if (f == QLatin1String("Date"))
        return QDate::currentDate();
    return QVariant();
}

QVariant eval(const ExprNode &n, EvalContext &ctx)
{
    switch (n.kind) {
    case ExprNode::Literal:
        return n.value;
    case ExprNode::Variable:
        return ctx.variable(n.name);
    case ExprNode::Field:
        return ctx.field(n.name, n.name2);
    case ExprNode::Call:
        return evalCall(n, ctx);
    case ExprNode::Unary: {
        const QVariant v = eval(*n.args[0], ctx);
        if (n.op == QLatin1String("not"))
            return !valueToBool(v);
        const double d = requireNumber(v, n.op);
        return numberResult(n.op == QLatin1String("-") ? -d : d, !isText(v) && !(v.typeId() == QMetaType::Double));
    }
    case ExprNode::Binary:
        break;
    }
    const QString &op = n.op;
    if (op == QLatin1String("and"))
        return valueToBool(eval(*n.args[0], ctx)) && valueToBool(eval(*n.args[1], ctx));
    if (op == QLatin1String("or"))
        return valueToBool(eval(*n.args[0], ctx)) || valueToBool(eval(*n.args[1], ctx));
    const QVariant a = eval(*n.args[0], ctx);
    const QVariant b = eval(*n.args[1], ctx);
    if (op == QLatin1String("+")) {
        // Numbers add; anything else joins as text (a missing value counts as empty text
        // next to text and as 0 next to a number).
        const bool aNum = isNumber(a) || (!a.isValid() && isNumber(b));
        const bool bNum = isNumber(b) || (!b.isValid() && isNumber(a));
        if (aNum && bNum) {
            bool ok = false;
            return numberResult(toNumber(a, &ok) + toNumber(b, &ok),
                                (isInteger(a) || !a.isValid()) && (isInteger(b) || !b.isValid()));
        }
        return valueToText(a) + valueToText(b);
    }
    if (op == QLatin1String("-") || op == QLatin1String("*") || op == QLatin1String("/")) {
        const double x = requireNumber(a, op), y = requireNumber(b, op);
        const bool integral = !isText(a) && !isText(b) && a.typeId() != QMetaType::Double
                              && b.typeId() != QMetaType::Double;
        if (op == QLatin1String("-"))
            return numberResult(x - y, integral);
        if (op == QLatin1String("*"))
            return numberResult(x * y, integral);
        if (y == 0)
            throw ExpressionError(QStringLiteral("dzielenie przez zero"));
        return QVariant(x / y);
    }
    const int c = compareValues(a, b);
    if (op == QLatin1String("="))
        return c == 0;
    if (op == QLatin1String("<>"))
        return c != 0;
    if (op == QLatin1String("<"))
        return c < 0;
    if (op == QLatin1String(">"))
        return c > 0;
    if (op == QLatin1String("<="))
        return c <= 0;
    return c >= 0;
}

} // namespace

// ---- Expression ------------------------------------------------------------------------

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression &&) noexcept = default;
Expression &Expression::operator=(Expression &&) noexcept = default;

Expression Expression::parse(const QString &text)
{
    Expression e;
    e.text_ = text;
    if (!text.trimmed().isEmpty()) {
        try {
            e.root_ = Parser(text).parseAll();
        } catch (const ExpressionError &err) {
            throw ExpressionError(err.detail(), QString(), text);
        }
    }
    return e;
}

QVariant Expression::evaluate(EvalContext &context) const
{
    return root_ ? eval(*root_, context) : QVariant();
}

bool Expression::evaluateBool(EvalContext &context, bool emptyValue) const
{
    return root_ ? valueToBool(eval(*root_, context)) : emptyValue;
}

bool Expression::isField(QString *dataset, QString *field) const
{
    if (!root_ || root_->kind != ExprNode::Field)
        return false;
    *dataset = root_->name;
    *field = root_->name2;
    return true;
}

// ---- TextTemplate ----------------------------------------------------------------------

TextTemplate TextTemplate::parse(const QString &text)
{
    TextTemplate t;
    t.source_ = text;
    QString literal;
    qsizetype i = 0;
    while (i < text.size()) {
        const QChar c = text[i];
        if (c != QLatin1Char('[')) {
            literal += c;
            ++i;
            continue;
        }
        // Find the matching bracket; quotes and nested brackets inside the expression
        // do not end it.
        qsizetype j = i + 1;
        int depth = 1;
        QChar quote;
        for (; j < text.size(); ++j) {
            const QChar d = text[j];
            if (!quote.isNull()) {
                if (d == quote)
                    quote = QChar();
            } else if (d == QLatin1Char('\'') || d == QLatin1Char('"')) {
                quote = d;
            } else if (d == QLatin1Char('[')) {
                ++depth;
            } else if (d == QLatin1Char(']') && --depth == 0) {
                break;
            }
        }
        if (j >= text.size())
            throw ExpressionError(QStringLiteral("niezamknięty nawias \u201e[\u201d (pozycja %1)").arg(i + 1),
                                  QString(), text);
        if (!literal.isEmpty()) {
            t.parts_.push_back({literal, nullptr});
            literal.clear();
        }
        const QString inner = text.mid(i + 1, j - i - 1);
        try {
            t.parts_.push_back({QString(), std::make_shared<Expression>(Expression::parse(inner))});
        } catch (const ExpressionError &err) {
            throw ExpressionError(err.detail(), QString(), text);
        }
        i = j + 1;
    }
    if (!literal.isEmpty())
        t.parts_.push_back({literal, nullptr});
    return t;
}

const Expression *TextTemplate::soleExpression() const
{
    return parts_.size() == 1 && parts_[0].expression ? parts_[0].expression.get() : nullptr;
}

bool TextTemplate::hasExpressions() const
{
    for (const Part &p : parts_)
        if (p.expression)
            return true;
    return false;
}

QString TextTemplate::expand(EvalContext &context) const
{
    QString out;
    for (const Part &p : parts_)
        out += p.expression ? valueToText(p.expression->evaluate(context)) : p.literal;
    return out;
}

QVariant TextTemplate::value(EvalContext &context) const
{
    if (parts_.size() == 1 && parts_[0].expression)
        return parts_[0].expression->evaluate(context);
    return expand(context);
}

// ---- conversions -----------------------------------------------------------------------

QString valueToText(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = value.toDouble();
        if (std::floor(d) == d && std::fabs(d) < 1e15)
            return QString::number(qlonglong(d));
        return QString::number(d, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(','));
    }
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("dd.MM.yyyy"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
    case QMetaType::QByteArray:
        return QString::fromUtf8(value.toByteArray());
    default:
        return value.toString();
    }
}

bool valueToBool(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return false;
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (isNumber(value))
        return value.toDouble() != 0;
    const QString s = valueToText(value).trimmed();
    return s.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || s == QLatin1String("1");
}

QString formatFloat(const QString &format, double value)
{
    QString fmt = format.section(QLatin1Char(';'), 0, 0);
    if (fmt.isEmpty())
        return valueToText(value);
    const qsizetype first = fmt.indexOf(QRegularExpression(QStringLiteral("[0#.,]")));
    if (first < 0)
        return fmt;
    qsizetype last = first;
    for (qsizetype k = first; k < fmt.size(); ++k)
        if (QStringLiteral("0#.,").contains(fmt[k]))
            last = k;
    const QString prefix = fmt.left(first);
    const QString suffix = fmt.mid(last + 1);
    const QString pattern = fmt.mid(first, last - first + 1);
    const qsizetype dot = pattern.indexOf(QLatin1Char('.'));
    const QString intPart = dot < 0 ? pattern : pattern.left(dot);
    const QString fracPart = dot < 0 ? QString() : pattern.mid(dot + 1);
    const int minInt = int(intPart.count(QLatin1Char('0')));
    const bool thousands = intPart.contains(QLatin1Char(','));
    const int minFrac = int(fracPart.count(QLatin1Char('0')));
    const int maxFrac = minFrac + int(fracPart.count(QLatin1Char('#')));

    QString digits = QString::number(std::fabs(value), 'f', maxFrac);
    QString ip = digits.section(QLatin1Char('.'), 0, 0);
    QString fp = digits.section(QLatin1Char('.'), 1, 1);
    while (fp.size() > minFrac && fp.endsWith(QLatin1Char('0')))
        fp.chop(1);
    if (ip == QLatin1String("0") && minInt == 0)
        ip.clear();
    while (ip.size() < minInt)
        ip.prepend(QLatin1Char('0'));
    if (thousands) {
        for (qsizetype k = ip.size() - 3; k > 0; k -= 3)
            ip.insert(k, QChar(0x00A0));
    }
    QString out = ip;
    if (!fp.isEmpty())
        out += QLatin1Char(',') + fp;
    if (out.isEmpty())
        out = QStringLiteral("0");
    bool allZero = true;
    for (QChar c : out)
        if (c.isDigit() && c != QLatin1Char('0'))
            allZero = false;
    if (value < 0 && !allZero)
        out.prepend(QLatin1Char('-'));
    return prefix + out + suffix;
}

QString formatDateTime(const QString &format, const QDateTime &value)
{
    QString out;
    bool afterHour = false;
    qsizetype i = 0;
    auto run = [&](QChar c) {
        qsizetype j = i;
        while (j < format.size() && format[j].toLower() == c)
            ++j;
        return j - i;
    };
    const QDate d = value.date();
    const QTime t = value.time();
    while (i < format.size()) {
        const QChar c = format[i];
        const QChar lc = c.toLower();
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            const qsizetype end = format.indexOf(c, i + 1);
            out += format.mid(i + 1, (end < 0 ? format.size() : end) - i - 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        const qsizetype n = run(lc);
        if (lc == QLatin1Char('y')) {
            out += n <= 2 ? QString::number(d.year() % 100).rightJustified(2, QLatin1Char('0'))
                          : QString::number(d.year()).rightJustified(4, QLatin1Char('0'));
        } else if (lc == QLatin1Char('m')) {
            const int v = afterHour ? t.minute() : d.month();
            out += n >= 2 ? QString::number(v).rightJustified(2, QLatin1Char('0')) : QString::number(v);
            afterHour = false;
        } else if (lc == QLatin1Char('d')) {
            out += n >= 2 ? QString::number(d.day()).rightJustified(2, QLatin1Char('0')) : QString::number(d.day());
        } else if (lc == QLatin1Char('h')) {
            out += n >= 2 ? QString::number(t.hour()).rightJustified(2, QLatin1Char('0')) : QString::number(t.hour());
            afterHour = true;
        } else if (lc == QLatin1Char('n')) {
            out += n >= 2 ? QString::number(t.minute()).rightJustified(2, QLatin1Char('0')) : QString::number(t.minute());
        } else if (lc == QLatin1Char('s')) {
            out += n >= 2 ? QString::number(t.second()).rightJustified(2, QLatin1Char('0')) : QString::number(t.second());
        } else if (lc == QLatin1Char('z')) {
            out += QString::number(t.msec()).rightJustified(3, QLatin1Char('0'));
        } else if (c == QLatin1Char('/')) {
            out += QLatin1Char('.');
        } else {
            out += QString(n, c);
        }
        i += n;
    }
    return out;
}

} // namespace report
