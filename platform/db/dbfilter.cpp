/*
 * Turns the text of a dataset filter into a tree of expression nodes, then uses that tree in one
 * of two ways. TFilterParser pulls tokens one at a time and builds the tree by recursive descent,
 * gathering field names on the way. TFilterExpr keeps the tree and evaluates it against values
 * from a callback or from the dataset's fields. TExprParser instead hands it to TExprWriter, which
 * flattens it into bytes: a header, then the nodes, then the literals they point to. Both routes
 * share Coerce, which reads a quoted constant as the type of the field it is compared with.
 */
#include "platform/db/dbfilter.h"

#include "platform/rtl/dateutils.h"
#include "platform/rtl/sysutils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Parentheses, NOT, signs and calls nest the parser's calls, and operators stack up the tree the
// evaluation walks: both stop at a depth no filter needs, before the stack does.
constexpr int MaxFilterDepth = 256;

// Keywords such as AND or NULL arrive as tkName and are told apart by the parser; tkText is kept
// for quoted constants.
enum TTokenKind { tkEnd, tkName, tkNumber, tkText, tkSymbol };

// Text is already cleaned: quotes and brackets are gone, a doubled quote is a single one, and !=
// is spelled <>.
struct TToken {
    TTokenKind Kind = tkEnd;
    String Text;
    int Pos = 0;  // 1-based
};

// The call order sets the precedence, loosest first: OR, AND, NOT, comparison, sum, product, sign,
// primary. So A = 1 OR B = 2 AND C = 3 groups as A = 1 OR (B = 2 AND C = 3). Each Parse method
// starts with FTok on its first token and leaves FTok on the first token it did not use.
class TFilterParser {
public:
    // Reads the first token at once, so a malformed start already throws here. FieldNames is held
    // by reference and must outlive the parser.
    TFilterParser(const String& Text, std::vector<String>& FieldNames, bool Aggregate = false)
        : FText(Text), FFieldNames(FieldNames), FAggregate(Aggregate) {
        Next();
    }

    std::unique_ptr<TExprNode> Parse() {
        auto n = ParseOr();
        // Anything left over is an error: in "A = 1 B" the comparison ends at B, which no rule
        // above it accepts.
        if (FTok.Kind != tkEnd) Error();
        return n;
    }

private:
    [[noreturn]] void Error() {
        String at = FTok.Kind == tkEnd ? QStringLiteral("end of expression") : QStringLiteral("'%1'").arg(FTok.Text);
        DatabaseError(QStringLiteral("Filter expression incorrectly terminated or invalid: %1 at %2").arg(at).arg(FTok.Pos));
    }

    bool IsKeyword(const char* kw) const { return FTok.Kind == tkName && SameText(FTok.Text, QString::fromLatin1(kw)); }
    bool IsSymbol(const char* s) const { return FTok.Kind == tkSymbol && FTok.Text == QString::fromLatin1(s); }
    void Expect(const char* s) {
        if (!IsSymbol(s)) Error();
        Next();
    }

    // Replaces FTok with the next token and moves FPos past it. At the end of the text it yields
    // tkEnd, however often it is called.
    void Next() {
        const int n = static_cast<int>(FText.size());
        while (FPos < n && FText[FPos].isSpace()) ++FPos;
        FTok = TToken();
        FTok.Pos = FPos + 1;
        if (FPos >= n) return;
        QChar c = FText[FPos];
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            // Either quote character may open a constant, and only the same one closes it. Two in
            // a row stand for one, so 'it''s' reads as it's.
            QChar q = c;
            String s;
            ++FPos;
            for (;;) {
                if (FPos >= n) DatabaseError(QStringLiteral("Unterminated string constant at %1").arg(FTok.Pos));
                if (FText[FPos] == q) {
                    if (FPos + 1 < n && FText[FPos + 1] == q) {
                        s += q;
                        FPos += 2;
                        continue;
                    }
                    ++FPos;
                    break;
                }
                s += FText[FPos++];
            }
            FTok.Kind = tkText;
            FTok.Text = s;
            return;
        }
        if (c == QLatin1Char('[')) {
            // Everything up to the next ']' is the name, blanks included, which lets a field name
            // hold spaces or match a keyword's constant such as TRUE.
            int end = FText.indexOf(QLatin1Char(']'), FPos + 1);
            if (end < 0) DatabaseError(QStringLiteral("Missing ']' at %1").arg(FTok.Pos));
            FTok.Kind = tkName;
            FTok.Text = FText.mid(FPos + 1, end - FPos - 1);
            FBracketed = true;
            FPos = end + 1;
            return;
        }
        // The end-of-text and quoted-text paths return without touching this flag. That is enough,
        // because ParsePrimary reads it only for a tkName token, and both ways of making one set
        // it.
        FBracketed = false;
        // A sign is left to ParseUnary. The scan takes any run of digits and dots, so 1.2.3 is one
        // token here and is turned down when ParsePrimary converts it.
        if (c.isDigit() || (c == QLatin1Char('.') && FPos + 1 < n && FText[FPos + 1].isDigit())) {
            int s = FPos;
            while (FPos < n && (FText[FPos].isDigit() || FText[FPos] == QLatin1Char('.'))) ++FPos;
            if (FPos < n && (FText[FPos] == QLatin1Char('e') || FText[FPos] == QLatin1Char('E'))) {
                // An 'e' belongs to the number only if digits follow, with or without a sign.
                // Otherwise the position goes back: 12e5 is one number, while 12east is the number
                // 12 and then the name east.
                int save = FPos;
                ++FPos;
                if (FPos < n && (FText[FPos] == QLatin1Char('+') || FText[FPos] == QLatin1Char('-'))) ++FPos;
                if (FPos < n && FText[FPos].isDigit())
                    while (FPos < n && FText[FPos].isDigit()) ++FPos;
                else
                    FPos = save;
            }
            FTok.Kind = tkNumber;
            FTok.Text = FText.mid(s, FPos - s);
            return;
        }
        if (c.isLetter() || c == QLatin1Char('_')) {
            int s = FPos;
            // A dot is part of the name, so T.Name is a single token.
            while (FPos < n && (FText[FPos].isLetterOrNumber() || FText[FPos] == QLatin1Char('_') || FText[FPos] == QLatin1Char('.')))
                ++FPos;
            FTok.Kind = tkName;
            FTok.Text = FText.mid(s, FPos - s);
            return;
        }
        FTok.Kind = tkSymbol;
        // Two-character operators are tried first, or <= would split into < and =. Near the end
        // mid() just returns fewer characters, so no bounds test is needed.
        String two = FText.mid(FPos, 2);
        if (two == QLatin1String("<>") || two == QLatin1String("<=") || two == QLatin1String(">=") || two == QLatin1String("!=")) {
            FTok.Text = two == QLatin1String("!=") ? QStringLiteral("<>") : two;
            FPos += 2;
            return;
        }
        if (QStringLiteral("=<>()+-*/,").contains(c)) {
            FTok.Text = String(c);
            ++FPos;
            return;
        }
        Error();
    }

    [[noreturn]] void TooDeep() {
        DatabaseError(QStringLiteral("Filter expression nested too deeply at %1").arg(FTok.Pos));
    }

    // One level of the parser's own nesting.
    class TNest {
    public:
        // The check comes before the count goes up: a constructor that throws gets no destructor
        // call, so FNest stays balanced.
        explicit TNest(TFilterParser& P) : FP(P) {
            if (FP.FNest >= MaxFilterDepth) FP.TooDeep();
            ++FP.FNest;
        }
        ~TNest() { --FP.FNest; }

    private:
        TFilterParser& FP;
    };

    // The height of the tree below a node with children, checked against the limit.
    void Track(const TExprNode* N) {
        // A child missing from FHeight is a leaf and counts as 1. A = 1 therefore has height 2,
        // and NOT over it has height 3.
        int h = 1;
        for (const auto& a : N->Args) {
            auto it = FHeight.find(a.get());
            h = std::max(h, 1 + (it == FHeight.end() ? 1 : it->second));
        }
        if (h > MaxFilterDepth) TooDeep();
        // The key is the node's address, so a tracked node must live until parsing ends; otherwise
        // a new leaf could reuse the address and inherit its height. The nodes dropped during a
        // parse, such as a NULL constant folded away in ParseCompare, are never tracked.
        FHeight[N] = h;
    }

    // Takes ownership of the operands; without b the node is unary. The height check runs here, so
    // every operator node passes it.
    std::unique_ptr<TExprNode> Op(TCANOperator op, std::unique_ptr<TExprNode> a, std::unique_ptr<TExprNode> b = nullptr) {
        auto n = std::make_unique<TExprNode>();
        n->Kind = enOperator;
        n->Operator = op;
        n->Args.push_back(std::move(a));
        if (b) n->Args.push_back(std::move(b));
        Track(n.get());
        return n;
    }

    // A run of ORs or of ANDs as a balanced tree: the same result (both are associative and the
    // operands are still read from left to right), and a long generated list stays shallow.
    std::unique_ptr<TExprNode> Balanced(TCANOperator op, std::vector<std::unique_ptr<TExprNode>>& Items, size_t From,
                                        size_t To) {
        // The range must hold at least one item, since halving an empty one would never end; both
        // callers push an operand first. A single item is returned unwrapped, and eight items need
        // only three levels of operators.
        if (To - From == 1) return std::move(Items[From]);
        size_t mid = From + (To - From) / 2;
        auto l = Balanced(op, Items, From, mid);
        return Op(op, std::move(l), Balanced(op, Items, mid, To));
    }

    std::unique_ptr<TExprNode> ParseOr() {
        std::vector<std::unique_ptr<TExprNode>> items;
        items.push_back(ParseAnd());
        while (IsKeyword("OR")) {
            Next();
            items.push_back(ParseAnd());
        }
        return Balanced(coOR, items, 0, items.size());
    }

    std::unique_ptr<TExprNode> ParseAnd() {
        std::vector<std::unique_ptr<TExprNode>> items;
        items.push_back(ParseNot());
        while (IsKeyword("AND")) {
            Next();
            items.push_back(ParseNot());
        }
        return Balanced(coAND, items, 0, items.size());
    }

    // Binds looser than a comparison, so NOT A = 1 means NOT (A = 1). It calls itself for NOT NOT,
    // a recursion ParseUnary's own nesting count would not see in time.
    std::unique_ptr<TExprNode> ParseNot() {
        if (IsKeyword("NOT")) {
            TNest nest(*this);
            Next();
            return Op(coNOT, ParseNot());
        }
        return ParseCompare();
    }

    // TextConst keeps a quoted constant, even 'NULL', from passing as the NULL keyword.
    static bool IsNullConst(const TExprNode* n) { return n->Kind == enConst && !n->TextConst && VarIsNull(n->Value); }

    // Reads at most one comparison. In A = B = C the second = is left unread, and a caller then
    // reports it.
    std::unique_ptr<TExprNode> ParseCompare() {
        auto l = ParseSum();
        static const struct { const char* s; TCANOperator op; } ops[] = {
            {"=", coEQ}, {"<>", coNE}, {"<", coLT}, {">", coGT}, {"<=", coLE}, {">=", coGE}};
        for (auto& o : ops)
            if (IsSymbol(o.s)) {
                Next();
                auto r = ParseSum();
                // Compare answers false whenever a side is null, so Name = NULL could never match
                // as an ordinary comparison. It becomes a blank test on the other side instead.
                // Only = and <> are rewritten; A < NULL stays a comparison and is false.
                if ((o.op == coEQ || o.op == coNE) && (IsNullConst(r.get()) || IsNullConst(l.get())))
                    return Op(o.op == coEQ ? coISBLANK : coNOTBLANK, IsNullConst(r.get()) ? std::move(l) : std::move(r));
                return Op(o.op, std::move(l), std::move(r));
            }
        if (IsKeyword("IS")) {
            Next();
            bool neg = false;
            if (IsKeyword("NOT")) {
                neg = true;
                Next();
            }
            if (!IsKeyword("NULL")) Error();
            Next();
            return Op(neg ? coNOTBLANK : coISBLANK, std::move(l));
        }
        bool neg = false;
        if (IsKeyword("NOT")) {
            neg = true;
            Next();
            // After an operand NOT can only introduce LIKE or IN; a leading NOT was already taken
            // by ParseNot.
            if (!IsKeyword("LIKE") && !IsKeyword("IN")) Error();
        }
        if (IsKeyword("LIKE")) {
            Next();
            // The pattern is a whole sum, so it may be joined from parts, as in 'A' + '%'. NOT
            // LIKE is simply NOT over the LIKE node.
            auto n = Op(coLIKE, std::move(l), ParseSum());
            return neg ? Op(coNOT, std::move(n)) : std::move(n);
        }
        if (IsKeyword("IN")) {
            Next();
            Expect("(");
            auto list = std::make_unique<TExprNode>();
            list->Kind = enList;
            list->Operator = coLIST2;
            // One element is required: for IN () ParseSum meets the closing parenthesis and fails.
            list->Args.push_back(ParseSum());
            while (IsSymbol(",")) {
                Next();
                list->Args.push_back(ParseSum());
            }
            Expect(")");
            // The list is not built by Op, so its height has to be recorded by hand, and before
            // the IN node is made, or the list would count as a leaf.
            Track(list.get());
            auto n = Op(coIN, std::move(l), std::move(list));
            return neg ? Op(coNOT, std::move(n)) : std::move(n);
        }
        return l;
    }

    std::unique_ptr<TExprNode> ParseSum() {
        auto l = ParseProduct();
        while (IsSymbol("+") || IsSymbol("-")) {
            TCANOperator op = IsSymbol("+") ? coADD : coSUB;
            Next();
            // Groups to the left: 10 - 4 - 3 is (10 - 4) - 3, which is 3. Each operator adds a
            // level without deepening the parser's calls, so Op's height check is what stops a
            // long chain: 256 plain terms make height 256 and pass, one more does not.
            l = Op(op, std::move(l), ParseProduct());
        }
        return l;
    }

    std::unique_ptr<TExprNode> ParseProduct() {
        auto l = ParseUnary();
        while (IsSymbol("*") || IsSymbol("/")) {
            TCANOperator op = IsSymbol("*") ? coMUL : coDIV;
            Next();
            l = Op(op, std::move(l), ParseUnary());
        }
        return l;
    }

    std::unique_ptr<TExprNode> ParseUnary() {
        // Every operand passes through here, so this one count covers repeated signs and also adds
        // a level for each parenthesis or call around an operand.
        TNest nest(*this);
        if (IsSymbol("-")) {
            Next();
            return Op(coMINUS, ParseUnary());
        }
        if (IsSymbol("+")) {
            Next();
            return ParseUnary();
        }
        return ParsePrimary();
    }

    std::unique_ptr<TExprNode> ParsePrimary() {
        auto n = std::make_unique<TExprNode>();
        switch (FTok.Kind) {
            case tkNumber: {
                n->Kind = enConst;
                n->Operator = coCONST2;
                Int64 i;
                // Whole numbers take the smallest fitting type: 2147483647 is an int, 2147483648 a
                // 64-bit value. One too large for 64 bits, or written with a dot or an exponent,
                // becomes a double.
                if (!FTok.Text.contains(QLatin1Char('.')) && !FTok.Text.contains(QLatin1Char('e'), Qt::CaseInsensitive) &&
                    TryStrToInt64(FTok.Text, i)) {
                    n->Value = i >= INT32_MIN && i <= INT32_MAX ? Variant(static_cast<int>(i)) : Variant(static_cast<long long>(i));
                } else {
                    bool ok = false;
                    double d = FTok.Text.toDouble(&ok);
                    if (!ok) Error();
                    n->Value = d;
                }
                Next();
                return n;
            }
            case tkText:
                n->Kind = enConst;
                n->Operator = coCONST2;
                n->Value = FTok.Text;
                // Marks the value as quoted, which later allows conversion to a field's type and
                // the trailing '*' prefix match.
                n->TextConst = true;
                Next();
                return n;
            case tkName: {
                // The flag and the text must be copied before Next(), which overwrites both while
                // looking for a parenthesis.
                bool bracketed = FBracketed;
                String name = FTok.Text;
                Next();
                if (!bracketed && IsSymbol("(")) {
                    n->Kind = enFunc;
                    n->Operator = coFUNC2;
                    // Upper case here lets Eval compare names exactly; the error message below
                    // keeps the user's spelling.
                    n->Name = name.toUpper();
                    TNest nest(*this);
                    Next();
                    // '*' cannot start an operand, so ParseOr would reject it. The node is left
                    // with no arguments.
                    if (FAggregate && n->Name == QLatin1String("COUNT") && IsSymbol("*")) {
                        Next();  // COUNT(*): no argument
                    } else if (!IsSymbol(")")) {
                        n->Args.push_back(ParseOr());
                        while (IsSymbol(",")) {
                            Next();
                            n->Args.push_back(ParseOr());
                        }
                    }
                    Expect(")");
                    Track(n.get());
                    static const char* const known[] = {"UPPER", "LOWER", "SUBSTRING", "TRIM", "TRIMLEFT", "TRIMRIGHT", "YEAR",
                                                        "MONTH", "DAY", "HOUR", "MINUTE", "SECOND", "GETDATE", "DATE", "TIME"};
                    static const char* const aggregates[] = {"SUM", "MIN", "MAX", "AVG", "COUNT"};
                    auto named = [&](const char* k) { return n->Name == QLatin1String(k); };
                    // The name is checked after the arguments, so a syntax error inside them is
                    // reported first. Aggregates pass only when the parser was made with Aggregate
                    // set, which TFilterExpr does not do. The number of arguments is not checked;
                    // Eval reads a missing one as null.
                    if (std::none_of(std::begin(known), std::end(known), named) &&
                        !(FAggregate && std::any_of(std::begin(aggregates), std::end(aggregates), named)))
                        DatabaseError(QStringLiteral("Function '%1' is not supported in filter expressions").arg(name));
                    return n;
                }
                // Brackets switch off the special meaning, so [NULL] is a field of that name.
                if (!bracketed && SameText(name, QStringLiteral("NULL"))) {
                    n->Kind = enConst;
                    n->Operator = coCONST2;
                    n->Value = Null();
                    return n;
                }
                if (!bracketed && (SameText(name, QStringLiteral("TRUE")) || SameText(name, QStringLiteral("FALSE")))) {
                    n->Kind = enConst;
                    n->Operator = coCONST2;
                    n->Value = SameText(name, QStringLiteral("TRUE"));
                    return n;
                }
                n->Kind = enField;
                n->Operator = coFIELD2;
                n->Name = name;
                // Each name is listed once, ignoring case, in order of first use and in its first
                // spelling. The node keeps the spelling used at this place.
                if (std::none_of(FFieldNames.begin(), FFieldNames.end(), [&](const String& f) { return SameText(f, name); }))
                    FFieldNames.push_back(name);
                return n;
            }
            case tkSymbol:
                if (IsSymbol("(")) {
                    // Together with the count in ParseUnary a parenthesis costs two levels: 127
                    // nested ones around a field use 2 * 127 + 1 = 255 and pass, while 128 would
                    // need 257.
                    TNest nest(*this);
                    Next();
                    auto e = ParseOr();
                    Expect(")");
                    return e;
                }
                break;
            default:
                break;
        }
        Error();
    }

    String FText;
    std::vector<String>& FFieldNames;
    // Index of the next unread character, counted from 0 and already past FTok.
    int FPos = 0;
    TToken FTok;
    bool FBracketed = false;
    bool FAggregate = false;
    // Number of TNest objects alive now; it falls back as the parse calls return or unwind.
    int FNest = 0;
    // Heights of nodes with operands, kept beside the tree because they matter only while parsing.
    std::unordered_map<const TExprNode*, int> FHeight;
};

// Reduces a value to yes or no for the logical operators and Accept. Null, empty and values that
// cannot be read as a boolean all count as false, so they reject a record instead of raising an
// error.
bool Truth(const Variant& v) {
    if (VarIsNull(v) || VarIsEmpty(v)) return false;
    try {
        return v.AsBoolean();
    } catch (const Exception&) {
        return false;
    }
}


}  // namespace

// The pattern must cover the whole text. '%' stands for any run, even an empty one, '_' for
// exactly one character, and '*' acts like '%' when StarAnyRun is set. Ignoring case is done by
// putting both strings in upper case first.
bool MatchLike(const String& Text, const String& Pattern, bool CaseInsensitive, bool StarAnyRun) {
    String t = CaseInsensitive ? AnsiUpperCase(Text) : Text;
    String p = CaseInsensitive ? AnsiUpperCase(Pattern) : Pattern;
    const auto anyRun = [StarAnyRun](QChar c) { return c == QLatin1Char('%') || (StarAnyRun && c == QLatin1Char('*')); };
    // Iterative wildcard match with back-tracking to the last '%'.
    int ti = 0, pi = 0, star = -1, mark = 0;
    const int tn = static_cast<int>(t.size()), pn = static_cast<int>(p.size());
    while (ti < tn) {
        // A backslash needs a character after it; as the last character of the pattern it goes to
        // the next branch and matches itself. So 50\% matches 50% but not 500. On a mismatch
        // control drops to the wildcard tests below, where an earlier run may still grow.
        if (pi + 1 < pn && p[pi] == QLatin1Char('\\')) {
            // an escaped character stands for itself, as in SQL's LIKE
            if (p[pi + 1] == t[ti]) {
                ++ti;
                pi += 2;
                continue;
            }
        } else if (pi < pn && !anyRun(p[pi]) && (p[pi] == QLatin1Char('_') || p[pi] == t[ti])) {
            ++ti;
            ++pi;
            continue;
        }
        // A wildcard in the pattern is one even where the text holds the same character.
        if (pi < pn && anyRun(p[pi])) {
            // Remembers the wildcard and first lets it match nothing; mark is where the text after
            // its run begins.
            star = pi++;
            mark = ti;
        } else if (star >= 0) {
            // Lets the last run swallow one more character and retries the rest of the pattern.
            // With %na and banana, the first "na" is matched at index 2 but text remains, so mark
            // moves on to 4 and the final "na" completes the match.
            pi = star + 1;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < pn && anyRun(p[pi])) ++pi;
    // The text is used up, so what remains of the pattern may only be runs: ab matches ab% but not
    // ab_.
    return pi == pn;
}

// Blank text leaves FRoot null, which accepts every record. Syntax errors throw from here, but
// field names are only collected, not looked up in the dataset.
TFilterExpr::TFilterExpr(TDataSet* DataSet, const String& Text, TFilterOptions Options)
    : FDataSet(DataSet), FText(Text), FOptions(Options) {
    if (!Trim(Text).isEmpty()) {
        TFilterParser p(Text, FFieldNames);
        FRoot = p.Parse();
    }
}

TFilterExpr::~TFilterExpr() = default;

// GetFieldValue, when set, takes the dataset's place. Without it FDataSet must not be null.
Variant TFilterExpr::FieldValue(const String& Name) const {
    if (GetFieldValue) return GetFieldValue(Name);
    return FDataSet->FieldByName(Name)->AsVariant();
}

// Gives ftUnknown for anything but a field, for a missing dataset and for a name it does not find;
// Coerce then leaves the text as it is.
TFieldType TFilterExpr::FieldTypeOf(const TExprNode* Node) const {
    if (Node->Kind != enField || !FDataSet) return ftUnknown;
    TField* f = FDataSet->FindField(Node->Name);
    return f ? f->DataType() : ftUnknown;
}

Variant TFilterExpr::Evaluate() const {
    if (!FRoot) return Variant(true);
    return Eval(FRoot.get());
}

bool TFilterExpr::Accept() const { return !FRoot || Truth(Evaluate()); }

namespace {
// A text constant read as the type of the field it is compared with.
Variant Coerce(const Variant& Text, TFieldType Type) {
    // Text that does not fit the type raises a database error rather than counting as unequal.
    // Types not listed below keep the text unchanged.
    String s = VarToStr(Text);
    switch (Type) {
        case ftDate: case ftTime: case ftDateTime: case ftTimeStamp: case ftTimeStampOffset: {
            TDateTime d;
            bool ok = Type == ftTime ? TryStrToTime(s, d) : TryStrToDateTime(s, d);
            if (!ok) DatabaseErrorFmt(QString::fromLatin1(DbConsts::SInvalidDateTimeValue), {s});
            return VarFromDateTime(d);
        }
        case ftBoolean: {
            bool b;
            if (!TryStrToBool(s, b)) DatabaseErrorFmt(QString::fromLatin1(DbConsts::SInvalidBoolText), {s});
            return Variant(b);
        }
        // All numeric types meet as a double, so '12' beside an integer field is compared as 12.0.
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord:
        case ftShortint: case ftByte: case ftFloat: case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle: {
            Extended e;
            if (!TryStrToFloat(s, e)) DatabaseErrorFmt(QString::fromLatin1(DbConsts::SInvalidFloatText), {s});
            return Variant(static_cast<double>(e));
        }
        default:
            return Text;
    }
}
}  // namespace

// Answers plain true or false, never null, for one pair of operands. It evaluates both sides,
// converts a quoted constant to the opposite field's type, brings timestamps to one form and then
// compares as text or as values.
bool TFilterExpr::Compare(TCANOperator Op, const TExprNode* L, const TExprNode* R) const {
    Variant a = Eval(L), b = Eval(R);
    // Null matches nothing, not even with <>: A <> 5 rejects a record whose A is null.
    if (VarIsNullish(a) || VarIsNullish(b)) return false;
    // Only a quoted constant directly opposite a field is converted; beside a function or a sum it
    // stays text.
    if (R->Kind == enConst && R->TextConst && L->Kind == enField) b = Coerce(b, FieldTypeOf(L));
    if (L->Kind == enConst && L->TextConst && R->Kind == enField) a = Coerce(a, FieldTypeOf(R));
    if (VarType(a) == varSQLTimeStamp || VarType(a) == varSQLTimeStampOffset) a = VarFromDateTime(a.AsDateTime());
    if (VarType(b) == varSQLTimeStamp || VarType(b) == varSQLTimeStampOffset) b = VarFromDateTime(b.AsDateTime());
    int c;
    if (VarIsStr(a) && VarIsStr(b)) {
        String sa = a.AsString(), sb = b.AsString();
        bool ci = FOptions.Contains(foCaseInsensitive);
        // Partial match: with = or <>, a quoted constant ending in '*' compares only the start of
        // the text. For Name = 'Sm*' the prefix is Sm and the first two characters of Smith equal
        // it. A text shorter than the prefix gives a shorter head and so does not match.
        if ((Op == coEQ || Op == coNE) && !FOptions.Contains(foNoPartialCompare)) {
            const TExprNode* cn = R->Kind == enConst ? R : L->Kind == enConst ? L : nullptr;
            if (cn && cn->TextConst) {
                String pat = VarToStr(cn->Value);
                if (pat.endsWith(QLatin1Char('*'))) {
                    String text = cn == R ? sa : sb;
                    String prefix = pat.left(pat.size() - 1);
                    String head = text.left(prefix.size());
                    bool eq = ci ? AnsiCompareText(head, prefix) == 0 : head == prefix;
                    return Op == coEQ ? eq : !eq;
                }
            }
        }
        c = ci ? AnsiCompareText(sa, sb) : CompareStr(sa, sb);
    } else {
        try {
            c = a == b ? 0 : (a < b ? -1 : 1);
        } catch (const Exception&) {
            // Values that cannot be compared make every operator false, <> included.
            return false;
        }
    }
    switch (Op) {
        case coEQ: return c == 0;
        case coNE: return c != 0;
        case coLT: return c < 0;
        case coGT: return c > 0;
        case coLE: return c <= 0;
        case coGE: return c >= 0;
        default: return false;
    }
}

// Walks the tree recursively; the parser's height limit bounds the depth. Logical nodes and
// comparisons give a boolean, while functions and arithmetic pass null on.
Variant TFilterExpr::Eval(const TExprNode* Node) const {
    switch (Node->Kind) {
        case enConst:
            return Node->Value;
        case enField:
            return FieldValue(Node->Name);
        case enList:
            // A list has no value of its own; coIN below reads its elements directly.
            return Null();
        case enFunc: {
            std::vector<Variant> a;
            for (auto& x : Node->Args) a.push_back(Eval(x.get()));
            auto arg = [&](size_t i) { return i < a.size() ? a[i] : Null(); };
            const String& f = Node->Name;
            // Must come before the null test, because it has no argument and arg(0) would read as
            // null.
            if (f == QLatin1String("GETDATE")) return VarFromDateTime(Now());
            if (VarIsNullish(arg(0))) return Null();
            if (f == QLatin1String("UPPER")) return AnsiUpperCase(VarToStr(arg(0)));
            if (f == QLatin1String("LOWER")) return AnsiLowerCase(VarToStr(arg(0)));
            if (f == QLatin1String("TRIM")) return Trim(VarToStr(arg(0)));
            if (f == QLatin1String("TRIMLEFT")) return TrimLeft(VarToStr(arg(0)));
            if (f == QLatin1String("TRIMRIGHT")) return TrimRight(VarToStr(arg(0)));
            if (f == QLatin1String("SUBSTRING")) {
                String s = VarToStr(arg(0));
                // A null or missing start counts as 1, and a null or missing length leaves out the
                // limit.
                int from = VarIsNullish(arg(1)) ? 1 : arg(1).AsInteger();
                return a.size() > 2 && !VarIsNullish(arg(2)) ? Copy(s, from, arg(2).AsInteger()) : Copy(s, from);
            }
            // The functions from here on need a date, so the first argument is converted once for
            // all of them.
            TDateTime d = VarToDateTime(arg(0));
            if (f == QLatin1String("YEAR")) return static_cast<int>(YearOf(d));
            if (f == QLatin1String("MONTH")) return static_cast<int>(MonthOf(d));
            if (f == QLatin1String("DAY")) return static_cast<int>(DayOf(d));
            if (f == QLatin1String("HOUR")) return static_cast<int>(HourOf(d));
            if (f == QLatin1String("MINUTE")) return static_cast<int>(MinuteOf(d));
            if (f == QLatin1String("SECOND")) return static_cast<int>(SecondOf(d));
            if (f == QLatin1String("DATE")) return VarFromDateTime(DateOf(d));
            if (f == QLatin1String("TIME")) return VarFromDateTime(TimeOf(d));
            return Null();
        }
        case enOperator:
            break;
    }
    const auto& args = Node->Args;
    switch (Node->Operator) {
        // The right side is not evaluated when the left one decides the result.
        case coAND: return Truth(Eval(args[0].get())) && Truth(Eval(args[1].get()));
        case coOR: return Truth(Eval(args[0].get())) || Truth(Eval(args[1].get()));
        // Truth turns null into false, so NOT over a null operand, or over a comparison with a
        // null field, is true.
        case coNOT: return !Truth(Eval(args[0].get()));
        case coISBLANK: return VarIsNullish(Eval(args[0].get()));
        case coNOTBLANK: return !VarIsNullish(Eval(args[0].get()));
        case coEQ: case coNE: case coLT: case coGT: case coLE: case coGE:
            return Compare(Node->Operator, args[0].get(), args[1].get());
        case coLIKE: {
            Variant a = Eval(args[0].get()), b = Eval(args[1].get());
            if (VarIsNullish(a) || VarIsNullish(b)) return false;
            return MatchLike(VarToStr(a), VarToStr(b), FOptions.Contains(foCaseInsensitive), true);
        }
        // Each element is compared as with =, so quoted elements are converted to the field's
        // type, a trailing '*' matches a prefix, and a null element matches nothing. The left side
        // is evaluated anew for each element.
        case coIN: {
            for (auto& item : args[1]->Args)
                if (Compare(coEQ, args[0].get(), item.get())) return true;
            return false;
        }
        case coMINUS: {
            Variant a = Eval(args[0].get());
            return VarIsNullish(a) ? Null() : -a;
        }
        case coADD: case coSUB: case coMUL: case coDIV: {
            Variant a = Eval(args[0].get()), b = Eval(args[1].get());
            if (VarIsNullish(a) || VarIsNullish(b)) return Null();
            switch (Node->Operator) {
                case coADD: return a + b;
                case coSUB: return a - b;
                case coMUL: return a * b;
                default:
                    // Division by zero gives null instead of an error, so Total / Qty > 5 is false
                    // when Qty is 0.
                    if (b.AsDouble() == 0) return Null();
                    return a / b;
            }
        }
        default:
            return Null();
    }
}

// ---- parsed-expression bytes ---------------------------------------------------------------------

namespace {

// The narrow form cannot hold an offset, an operand or a text length: the writer starts over wide.
struct TNarrowOverflow {};

// Each node is a 4-byte class, a 4-byte operator and operands of FWidth bytes. An operand holds a
// node offset, a literal offset or a plain number, and offsets count from the start of their own
// area. A node is laid down before its children, so the root is at 0. Positions are passed as
// offsets, not pointers, because FNodes moves as it grows. One writer serves one expression.
class TExprWriter {
public:
    TExprWriter(TDataSet* DataSet, TFilterOptions Options, const TFieldMap& FieldMap, int Width)
        : FDataSet(DataSet), FOptions(Options), FMap(FieldMap), FWidth(Width) {}

    TExprData Write(const TExprNode* Root) {
        // The tree goes first: where the literals start depends on the final size of the node
        // area.
        Node(Root);
        TExprData data(ExprHeaderSize, 0);
        const size_t lit = ExprHeaderSize + FNodes.size();
        if (FWidth == 2) {
            if (lit > 0xFFFF || FLits.size() > 0xFFFF) throw TNarrowOverflow();
            // The narrow header keeps the literal area's offset in bytes 8 and 9, low byte first:
            // 300 is stored as 2C 01. Bytes 0 to 7 stay zero.
            data[8] = static_cast<unsigned char>(lit & 0xFF);
            data[9] = static_cast<unsigned char>(lit >> 8);
        } else {
            if (lit + FLits.size() > static_cast<size_t>(INT32_MAX)) DatabaseError(QStringLiteral("Filter expression too long"));
            // The wide header puts ExprWideWidth in bytes 0 to 3, which are zero in the narrow
            // form, and the literal offset in bytes 4 to 7.
            for (int i = 0; i < 4; ++i) {
                data[static_cast<size_t>(i)] = static_cast<unsigned char>((ExprWideWidth >> (8 * i)) & 0xFF);
                data[static_cast<size_t>(4 + i)] = static_cast<unsigned char>((lit >> (8 * i)) & 0xFF);
            }
        }
        data.insert(data.end(), FNodes.begin(), FNodes.end());
        data.insert(data.end(), FLits.begin(), FLits.end());
        return data;
    }

private:
    // Writes the low byte first whatever the machine's byte order: 0x1234 in two bytes becomes 34
    // 12.
    static void Put(TExprData& To, unsigned long long V, int Bytes) {
        for (int i = 0; i < Bytes; ++i) To.push_back(static_cast<unsigned char>((V >> (8 * i)) & 0xFF));
    }
    // A value written in an operand's width.
    void PutWide(TExprData& To, size_t V) {
        if (FWidth == 2 && V > 0xFFFF) throw TNarrowOverflow();
        Put(To, V, FWidth);
    }
    void Patch(size_t At, int V) {
        if (FWidth == 2 && static_cast<unsigned>(V) > 0xFFFF) throw TNarrowOverflow();
        for (int i = 0; i < FWidth; ++i) FNodes[At + static_cast<size_t>(i)] = static_cast<unsigned char>((V >> (8 * i)) & 0xFF);
    }
    // A node with Operands operands; answers its offset.
    int NewNode(TExprNodeClass Class, TCANOperator Op, int Operands) {
        const size_t at = FNodes.size();
        // A node past this point could not be named by a two-byte operand.
        if (FWidth == 2 && at > 0xFFFF) throw TNarrowOverflow();
        if (at > static_cast<size_t>(INT32_MAX / 2)) DatabaseError(QStringLiteral("Filter expression too long"));
        Put(FNodes, static_cast<unsigned>(Class), 4);
        Put(FNodes, static_cast<unsigned>(Op), 4);
        // Operands start as zero and are filled in later, since the children's offsets are not
        // known yet.
        for (int i = 0; i < Operands; ++i) Put(FNodes, 0, FWidth);
        return static_cast<int>(at);
    }
    void SetOperand(int NodeAt, int Index, int Value) {
        // The 8 skips the class and the operator. Operand 1 of the node at 0 is thus at byte 10 in
        // the narrow form and at byte 12 in the wide one.
        Patch(static_cast<size_t>(NodeAt) + 8 + static_cast<size_t>(FWidth) * static_cast<size_t>(Index), Value);
    }
    // Names are stored as UTF-8 with a closing zero byte, unlike text constants, which are UTF-16
    // with a length in front.
    int NameLiteral(const String& Name) {
        const int at = static_cast<int>(FLits.size());
        const QByteArray b = Name.toUtf8();
        FLits.insert(FLits.end(), b.begin(), b.end());
        FLits.push_back(0);
        return at;
    }

    // Picks a type code and the matching bytes, then writes a node holding the code, the byte
    // count and the literal offset. Booleans and dates are tested before the ordinal types so that
    // they keep their own codes. Null has a code but no bytes.
    int Const(const Variant& V) {
        TExprData bytes;
        int code;
        if (VarIsNull(V) || VarIsEmpty(V)) {
            code = ExprNullCode;
        } else if (VarIsStr(V)) {
            code = ExprUnicodeTextCode;
            const String s = V.AsString();
            // The length is in bytes, two per UTF-16 unit. 'abc' writes 6 and then six bytes, so
            // the node's byte count is 8 in the narrow form and 10 in the wide one.
            PutWide(bytes, static_cast<size_t>(s.size()) * 2);
            for (QChar c : s) Put(bytes, c.unicode(), 2);
        } else if (VarType(V) == varBoolean) {
            code = FMap[ftBoolean];
            Put(bytes, V.AsBoolean() ? 1 : 0, 2);
        } else if (VarType(V) == varDate || VarIsSQLTimeStamp(V) || VarIsSQLTimeStampOffset(V)) {
            code = FMap[ftDateTime];
            // Rounding drops the fraction of a millisecond that a binary day fraction leaves
            // behind. The result stays a double, and its bits are copied so that Put can write
            // them low byte first.
            const double ms = std::round((V.AsDateTime() + 693594.0) * 86400000.0);
            unsigned long long raw;
            std::memcpy(&raw, &ms, 8);
            Put(bytes, raw, 8);
        } else if (VarIsOrdinal(V) && V.AsInt64() >= INT32_MIN && V.AsInt64() <= INT32_MAX) {
            code = FMap[ftInteger];
            // Widening keeps the sign, and Put then takes the low four bytes: -1 becomes FF FF FF
            // FF.
            Put(bytes, static_cast<unsigned long long>(static_cast<long long>(V.AsInteger())), 4);
        } else if (VarIsOrdinal(V)) {
            code = FMap[ftLargeint];
            Put(bytes, static_cast<unsigned long long>(V.AsInt64()), 8);
        } else {
            code = FMap[ftFloat];
            const double d = V.AsDouble();
            unsigned long long raw;
            std::memcpy(&raw, &d, 8);
            Put(bytes, raw, 8);
        }
        const int n = NewNode(nodeCONST, coCONST2, 3);
        SetOperand(n, 0, code);
        SetOperand(n, 1, static_cast<int>(bytes.size()));
        // Has to be read before the insert below, while the end of FLits is still where these
        // bytes will start.
        SetOperand(n, 2, static_cast<int>(FLits.size()));
        FLits.insert(FLits.end(), bytes.begin(), bytes.end());
        return n;
    }

    TFieldType FieldTypeOf(const TExprNode* N) const {
        if (N->Kind != enField || !FDataSet) return ftUnknown;
        TField* f = FDataSet->FindField(N->Name);
        return f ? f->DataType() : ftUnknown;
    }

    // A constant operand compared with a field, read as the field's type.
    int Operand(const TExprNode* N, const TExprNode* Other) {
        // The conversion happens while writing, so the literal carries the field's type, and text
        // that does not fit fails here rather than on a record.
        if (N->Kind == enConst && N->TextConst && Other && Other->Kind == enField) {
            const TFieldType t = FieldTypeOf(Other);
            if (t != ftUnknown) return Const(Coerce(N->Value, t));
        }
        return Node(N);
    }

    // A chain of list elements over Items; 0 when there is none.
    int List(const std::vector<std::unique_ptr<TExprNode>>& Items, const TExprNode* Other) {
        // Elements are linked through operand 1, and the zero NewNode leaves in the last one ends
        // the chain. Zero cannot be a real link, because the root's offset is 0 and a list always
        // comes after its parent.
        int first = 0, prev = -1;
        for (const auto& item : Items) {
            const int e = NewNode(nodeLISTELEM, coLISTELEM2, 2);
            SetOperand(e, 0, Operand(item.get(), Other));
            if (prev >= 0) SetOperand(prev, 1, e);
            else first = e;
            prev = e;
        }
        return first;
    }

    int Node(const TExprNode* N) {
        switch (N->Kind) {
        case enConst:
            return Const(N->Value);
        case enField: {
            TField* f = FDataSet ? FDataSet->FindField(N->Name) : nullptr;
            int no = 0;
            // A field without a positive FieldNo is numbered by its place in Fields, counted from
            // 1. 0 means the field was not found; the name is written in any case.
            if (f) no = f->FieldNo() > 0 ? f->FieldNo() : FDataSet->Fields()->IndexOf(f) + 1;
            const int n = NewNode(nodeFIELD, coFIELD2, 2);
            SetOperand(n, 0, no);
            SetOperand(n, 1, NameLiteral(N->Name));
            return n;
        }
        case enFunc: {
            const int n = NewNode(nodeFUNC, coFUNC2, 2);
            SetOperand(n, 0, NameLiteral(N->Name));
            SetOperand(n, 1, List(N->Args, nullptr));
            return n;
        }
        case enList:
            return List(N->Args, nullptr);
        case enOperator:
            break;
        }
        const auto& a = N->Args;
        switch (N->Operator) {
        case coMINUS: {
            const TExprNode* x = a[0].get();
            // A negated numeric constant is folded, so -5 is one constant node. Anything else is
            // written as 0 - x.
            if (x->Kind == enConst && VarIsNumeric(x->Value)) return Const(-x->Value);
            const int n = NewNode(nodeBINARY, coSUB, 2);
            SetOperand(n, 0, Const(Variant(0)));
            SetOperand(n, 1, Node(x));
            return n;
        }
        case coISBLANK: case coNOTBLANK: case coNOT: case coUPPER: case coLOWER: {
            const int n = NewNode(nodeUNARY, N->Operator, 1);
            SetOperand(n, 0, Node(a[0].get()));
            return n;
        }
        case coEQ: case coNE: {
            const TExprNode* l = a[0].get();
            const TExprNode* r = a[1].get();
            const TExprNode* c = r->Kind == enConst && r->TextConst ? r : (l->Kind == enConst && l->TextConst ? l : nullptr);
            const TExprNode* other = c == r ? l : r;
            // The prefix form fits only text. Beside a field of another known type the constant
            // falls through and is converted by Operand like any other.
            if (c && !FOptions.Contains(foNoPartialCompare) &&
                (other->Kind != enField || IsTextType(FieldTypeOf(other)) || FieldTypeOf(other) == ftUnknown)) {
                const String pat = VarToStr(c->Value);
                if (pat.endsWith(QLatin1Char('*'))) {
                    const String prefix = pat.left(pat.size() - 1);
                    const int n = NewNode(nodeCOMPARE, N->Operator, 4);
                    SetOperand(n, 0, FOptions.Contains(foCaseInsensitive) ? 1 : 0);
                    // The prefix length is in characters, not bytes. Name = 'Sm*' writes the case
                    // flag, 2, the field and the constant Sm; <> uses the same layout under its
                    // own operator.
                    SetOperand(n, 1, static_cast<int>(prefix.size()));
                    SetOperand(n, 2, Node(other));
                    SetOperand(n, 3, Const(Variant(prefix)));
                    return n;
                }
            }
            [[fallthrough]];
        }
        case coGT: case coLT: case coGE: case coLE: {
            const int n = NewNode(nodeBINARY, N->Operator, 2);
            // Each side is given the other as its partner, so a quoted constant is converted
            // whichever side it stands on.
            SetOperand(n, 0, Operand(a[0].get(), a[1].get()));
            SetOperand(n, 1, Operand(a[1].get(), a[0].get()));
            return n;
        }
        case coIN: {
            const int n = NewNode(nodeBINARY, coIN, 2);
            SetOperand(n, 0, Node(a[0].get()));
            // The tested operand is the partner of every element, so quoted elements take the
            // field's type.
            SetOperand(n, 1, List(a[1]->Args, a[0].get()));
            return n;
        }
        case coAND: case coOR: case coADD: case coSUB: case coMUL: case coDIV: case coLIKE: {
            const int n = NewNode(nodeBINARY, N->Operator, 2);
            // Node and not Operand: a LIKE pattern stays text whatever the type of the field
            // beside it.
            SetOperand(n, 0, Node(a[0].get()));
            SetOperand(n, 1, Node(a[1].get()));
            return n;
        }
        default:
            DatabaseError(QStringLiteral("Operator not supported in filter expressions"));
        }
    }

    static bool IsTextType(TFieldType T) {
        return T == ftString || T == ftFixedChar || T == ftWideString || T == ftFixedWideChar || T == ftMemo ||
               T == ftWideMemo || T == ftFmtMemo || T == ftGuid;
    }

    TDataSet* FDataSet;
    TFilterOptions FOptions;
    const TFieldMap& FMap;
    int FWidth;  // of an operand, a text length and the literal area's offset: 2, or 4 when 2 do not hold them
    // Grows as the tree is walked; FLits grows beside it, and Write joins the two at the end.
    TExprData FNodes;
    TExprData FLits;
};

}  // namespace

TExprParser::TExprParser(TDataSet* DataSet, const String& Text, TFilterOptions Options, TParserOptions ParserOptions,
                         const String& /*FieldName*/, void* /*DepFields*/, const TFieldMap& FieldMap) {
    // Blank text produces no bytes at all, not even a header.
    if (Trim(Text).isEmpty()) return;
    std::vector<String> names;
    TFilterParser p(Text, names, ParserOptions.Contains(poAggregate));
    std::unique_ptr<TExprNode> root = p.Parse();
    try {
        // The narrow form is tried first. On overflow a new writer starts again from the same
        // tree, which writing does not change, because operands already laid down in two bytes
        // cannot be widened in place. Database errors are not caught here and reach the caller.
        FData = TExprWriter(DataSet, Options, FieldMap, 2).Write(root.get());
    } catch (const TNarrowOverflow&) {
        FData = TExprWriter(DataSet, Options, FieldMap, ExprWideWidth).Write(root.get());
    }
}
