// Tokenizer and recursive-descent parser of report expressions.
#include "report/ExpressionTree.h"

#include "report/ReportErrors.h"

#include <algorithm>

namespace report::expr {

namespace {

// Turns expression text into an ExprNode tree by recursive descent over a stream of tokens. The
// Parser reads one token ahead: advance scans the next token from s_ into tok_, and each parse
// method inspects tok_, consumes what it recognises and builds nodes. Precedence runs from or, and
// and not through comparisons, addition and multiplication down to unary signs and primary values,
// and parentheses re-enter at or. Two separate limits guard depth: Nesting counts recursion of the
// parse methods, while measured rejects any node whose tree height exceeds MaxDepth. Errors are
// thrown as ExpressionError carrying the 1-based position of the current token.
struct Token {
    enum Type { End, Number, String, QuotedName, Name, Op } type = End;
    QString text;
    int pos = 0;
};

class Parser {
public:
    // The constructor scans the first token so that tok_ is valid before any parse method runs. A
    // fault in that first token therefore throws from the constructor.
    explicit Parser(const QString &text) : s_(text) { advance(); }

    std::unique_ptr<ExprNode> parseAll()
    {
        auto node = parseOr();
        // A token left over after a complete expression, such as the second 1 in '1 1', is an
        // error rather than being ignored.
        if (tok_.type != Token::End)
            fail(QStringLiteral("nieoczekiwany znak \u201e%1\u201d").arg(tok_.text));
        return node;
    }

private:
    [[noreturn]] void fail(const QString &what) const
    {
        // The position is that of the current token, counted from 1, so a fault detected after
        // advancing points further on. For example, a wrong argument count is reported at the
        // token after the closing parenthesis.
        throw ExpressionError(QStringLiteral("%1 (pozycja %2)").arg(what).arg(tok_.pos + 1));
    }

    // Nesting while parsing and the height of the tree are bounded, so that a damaged
    // template cannot exhaust the stack when an expression is parsed, evaluated or freed.
    static constexpr int MaxDepth = 1000;
    [[noreturn]] void failTooDeep() const { fail(QStringLiteral("wyrażenie jest zbyt złożone")); }

    class Nesting {
    public:
        // Counts recursion through parseNot and parseUnary, which every parenthesised
        // sub-expression and every chain of signs or not passes through. The destructor restores
        // the count even when a parse error unwinds the stack.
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
        // Height is one more than the tallest child. Left-associative chains grow in height
        // without deep recursion: in 1+1+...+1 each operator adds one level. So 1000 plus signs
        // give height 1001 and fail here, although parsing never nested deeply.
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
            // A dot becomes part of the number only when a digit follows it, so '12.5' is one
            // token while '12.' yields 12 followed by the '.' operator.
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
                // A doubled quote inside the literal adds one quote and scanning continues, so
                // 'it''s' reads as it's.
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
            // Two-character operators are tried first so that '<=' is not split into '<' and '='.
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
        // Keywords match in any letter case, so AND, And and and are the same keyword.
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

    // One level of left-associative binary operators: operand (operator operand)*.
    // Keywords (and, or) are kept in lower case as the evaluator expects them.
    template <typename IsOperator>
    std::unique_ptr<ExprNode> leftAssociative(std::unique_ptr<ExprNode> (Parser::*operand)(), IsOperator isOperator)
    {
        auto left = (this->*operand)();
        while (isOperator()) {
            // Name operators are lowered so that the evaluator only has to test for and and or;
            // symbol operators keep their text.
            const QString op = tok_.type == Token::Name ? tok_.text.toLower() : tok_.text;
            advance();
            left = binary(op, std::move(left), (this->*operand)());
        }
        return left;
    }

    std::unique_ptr<ExprNode> parseOr()
    {
        return leftAssociative(&Parser::parseAnd, [this] { return isKeyword("or"); });
    }
    std::unique_ptr<ExprNode> parseAnd()
    {
        return leftAssociative(&Parser::parseNot, [this] { return isKeyword("and"); });
    }
    std::unique_ptr<ExprNode> parseNot()
    {
        // not binds more loosely than comparisons, so 'not a = b' parses as not (a = b).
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
        return leftAssociative(&Parser::parseAdditive, [this] {
            return isOp("=") || isOp("<>") || isOp("<") || isOp(">") || isOp("<=") || isOp(">=");
        });
    }
    std::unique_ptr<ExprNode> parseAdditive()
    {
        return leftAssociative(&Parser::parseMultiplicative, [this] { return isOp("+") || isOp("-"); });
    }
    std::unique_ptr<ExprNode> parseMultiplicative()
    {
        return leftAssociative(&Parser::parseUnary, [this] { return isOp("*") || isOp("/"); });
    }
    std::unique_ptr<ExprNode> parseUnary()
    {
        const Nesting nesting(*this);
        // Signs nest, so '--5' becomes two Unary nodes around the literal 5.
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
        // fail never returns, so these cases cannot fall through into the next label.
        case Token::End: fail(QStringLiteral("niepełne wyrażenie"));
        case Token::Number:
            n->kind = ExprNode::Literal;
            if (tok_.text.contains(QLatin1Char('.')))
                n->value = tok_.text.toDouble();
            else {
                bool ok = false;
                // An integer too large for qlonglong, such as 99999999999999999999, falls back to
                // a double instead of failing.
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
        // A quoted name is only accepted after a dataset name and a dot; on its own it is
        // rejected.
        case Token::QuotedName: fail(QStringLiteral("nazwa pola bez nazwy zbioru danych"));
        case Token::Op:
            // Parentheses return the inner node itself, so they add no level to the tree height.
            if (isOp("(")) {
                advance();
                auto inner = parseOr();
                expectOp(")");
                return inner;
            }
            fail(QStringLiteral("nieoczekiwany znak \u201e%1\u201d").arg(tok_.text));
        case Token::Name: break;
        }
        const QString name = tok_.text;
        advance();
        // True and False are read as Boolean literals in any letter case before anything else is
        // checked, so they never become variables or calls.
        if (name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0
            || name.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0) {
            n->kind = ExprNode::Literal;
            n->value = name.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
            return n;
        }
        // A name followed by a dot is a field: the dataset name goes into name and the field name
        // into name2. The field may be written as a plain name or a quoted one.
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
        // Date is the one function that may be written without parentheses. Any other name
        // followed by ( is looked up as a function, and unknown names fail.
        if (isOp("(") || name.compare(QLatin1String("Date"), Qt::CaseInsensitive) == 0)
            return parseCall(name);
        n->kind = ExprNode::Variable;
        n->name = name;
        return n;
    }

    std::unique_ptr<ExprNode> parseCall(const QString &name)
    {
        struct Fn {
            const char *name;
            int minArgs;
            int maxArgs;
        };
        // Name, smallest and largest argument count for each function that evalCall handles.
        static const Fn functions[] = {
            {"IIF", 3, 3},       {"Copy", 2, 3},        {"Length", 1, 1},         {"Trim", 1, 1},
            {"UpperCase", 1, 1}, {"FormatFloat", 2, 2}, {"FormatDateTime", 2, 2}, {"Date", 0, 0},
        };
        const Fn *fn = nullptr;
        for (const Fn &f : functions)
            if (name.compare(QLatin1String(f.name), Qt::CaseInsensitive) == 0)
                fn = &f;
        if (!fn)
            fail(QStringLiteral("nieznana funkcja \u201e%1\u201d").arg(name));
        auto n = std::make_unique<ExprNode>();
        n->kind = ExprNode::Call;
        // The table's spelling is stored, so copy(...) becomes Copy and the evaluator can compare
        // names exactly.
        n->name = QLatin1String(fn->name);
        if (isOp("(")) {
            advance();
            // An empty list, as in Date(), gives zero arguments. Each argument is a full
            // expression, so commas inside nested parentheses belong to the inner call.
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
        // Arity is checked only after the closing parenthesis, so Copy('a') fails here, reporting
        // the position of the token after it.
        if (count < fn->minArgs || count > fn->maxArgs)
            fail(QStringLiteral("zła liczba argumentów funkcji %1").arg(n->name));
        return measured(std::move(n));
    }

    QString s_;
    // Index of the next unread character in s_; tok_ holds the token that ends just before it.
    qsizetype i_ = 0;
    Token tok_;
    // Current recursion depth as counted by Nesting; it never exceeds MaxDepth.
    int nesting_ = 0;
};

} // namespace

std::unique_ptr<ExprNode> parseTree(const QString &text)
{
    // Each call builds a temporary Parser, so every parse starts from fresh state.
    return Parser(text).parseAll();
}

} // namespace report::expr
