/*
 * Checks GS1 element strings against a table built once from text formats. Each identifier, with
 * ranges expanded, maps to its parts and to the predefined data length of its first two digits.
 * LeElementosGs1 walks the data and takes the known identifier at each position. It cuts the value
 * at the predefined length or at the next GS, then has Confere test it part by part for length,
 * characters, check digit and dates. CamposModeloGs1 uses the same identifier lookup and
 * predefined lengths on a template stretch whose values may be placeholders.
 */
#include "Gs1Verificacao.h"

#include <QHash>
#include <QStringList>

#include <algorithm>

namespace {

constexpr char kGs = '\x1d';

// How a part of an identifier's data is written: N digits or X characters of GS1's set of 82, a
// fixed count or up to a count, and what the digits mean.
struct TParte {
    char tipo = 'N';
    int minimo = 0, maximo = 0;
    char marca = 0; // 'c' check digit last, 'd' YYMMDD, 'z' YYMMDD with DD 00 allowed, 't' YYMMDDHHMM
};

struct TRegra {
    QList<TParte> partes;
    int predefinido = 0; // data length of an identifier that needs no FNC1 after it; 0 = it needs one
};

// The identifiers, from the GS1 General Specifications (section 3) and its syntax dictionary:
// "3100-3105" is a range of the last digit. Parts as "N14c" (14 digits, check digit), "X..20" (up to
// 20 characters), "N6z" (a date whose day may be 00).
struct TDefinicao {
    const char* ai;
    const char* formato;
};
constexpr TDefinicao kIdentificadores[] = {
    // Keys and their relatives.
    {"00", "N18c"},
    {"01", "N14c"},
    {"02", "N14c"},
    {"03", "N14c"},
    {"10", "X..20"},
    {"11", "N6z"},
    {"12", "N6z"},
    {"13", "N6z"},
    {"15", "N6z"},
    {"16", "N6z"},
    {"17", "N6z"},
    {"20", "N2"},
    {"21", "X..20"},
    {"22", "X..20"},
    {"235", "X..28"},
    {"240", "X..30"},
    {"241", "X..30"},
    {"242", "N..6"},
    {"243", "X..20"},
    {"250", "X..30"},
    {"251", "X..30"},
    {"253", "N13c X..17"},
    {"254", "X..20"},
    {"255", "N13c N..12"},
    {"30", "N..8"},
    // Trade and logistic measures: the last digit places the decimal point.
    {"3100-3105", "N6"},
    {"3110-3115", "N6"},
    {"3120-3125", "N6"},
    {"3130-3135", "N6"},
    {"3140-3145", "N6"},
    {"3150-3155", "N6"},
    {"3160-3165", "N6"},
    {"3200-3205", "N6"},
    {"3210-3215", "N6"},
    {"3220-3225", "N6"},
    {"3230-3235", "N6"},
    {"3240-3245", "N6"},
    {"3250-3255", "N6"},
    {"3260-3265", "N6"},
    {"3270-3275", "N6"},
    {"3280-3285", "N6"},
    {"3290-3295", "N6"},
    {"3300-3305", "N6"},
    {"3310-3315", "N6"},
    {"3320-3325", "N6"},
    {"3330-3335", "N6"},
    {"3340-3345", "N6"},
    {"3350-3355", "N6"},
    {"3360-3365", "N6"},
    {"3370-3375", "N6"},
    {"3400-3405", "N6"},
    {"3410-3415", "N6"},
    {"3420-3425", "N6"},
    {"3430-3435", "N6"},
    {"3440-3445", "N6"},
    {"3450-3455", "N6"},
    {"3460-3465", "N6"},
    {"3470-3475", "N6"},
    {"3480-3485", "N6"},
    {"3490-3495", "N6"},
    {"3500-3505", "N6"},
    {"3510-3515", "N6"},
    {"3520-3525", "N6"},
    {"3530-3535", "N6"},
    {"3540-3545", "N6"},
    {"3550-3555", "N6"},
    {"3560-3565", "N6"},
    {"3570-3575", "N6"},
    {"3600-3605", "N6"},
    {"3610-3615", "N6"},
    {"3620-3625", "N6"},
    {"3630-3635", "N6"},
    {"3640-3645", "N6"},
    {"3650-3655", "N6"},
    {"3660-3665", "N6"},
    {"3670-3675", "N6"},
    {"3680-3685", "N6"},
    {"3690-3695", "N6"},
    {"37", "N..8"},
    // Amounts and prices.
    {"3900-3909", "N..15"},
    {"3910-3919", "N3 N..15"},
    {"3920-3929", "N..15"},
    {"3930-3939", "N3 N..15"},
    {"3940-3943", "N4"},
    {"3950-3955", "N6"},
    // References, places (GLN) and origin.
    {"400", "X..30"},
    {"401", "X..30"},
    {"402", "N17c"},
    {"403", "X..30"},
    {"410-417", "N13c"},
    {"420", "X..20"},
    {"421", "N3 X..9"},
    {"422", "N3"},
    {"423", "N3 N..12"},
    {"424", "N3"},
    {"425", "N3 N..12"},
    {"426", "N3"},
    {"427", "X..3"},
    // Meat and other processing.
    {"7001", "N13"},
    {"7002", "X..30"},
    {"7003", "N10t"},
    {"7004", "N..4"},
    {"7005", "X..12"},
    {"7006", "N6d"},
    {"7007", "N6d N..6"},
    {"7008", "X..3"},
    {"7009", "X..10"},
    {"7010", "X..2"},
    {"7020", "X..20"},
    {"7021", "X..20"},
    {"7022", "X..20"},
    {"7023", "X..30"},
    {"7030-7039", "N3 X..27"},
    {"710-716", "X..20"},
    {"7240", "X..20"},
    // Assets, coupons and the like.
    {"8001", "N14"},
    {"8002", "X..20"},
    {"8003", "N1 N13c X..16"},
    {"8004", "X..30"},
    {"8005", "N6"},
    {"8006", "N14c N4"},
    {"8007", "X..34"},
    {"8008", "N8 N..4"},
    {"8010", "X..30"},
    {"8011", "N..12"},
    {"8012", "X..20"},
    {"8013", "X..25"},
    {"8017", "N18c"},
    {"8018", "N18c"},
    {"8019", "N..10"},
    {"8020", "X..25"},
    {"8026", "N14c N4"},
    {"8110", "X..70"},
    {"8111", "N4"},
    {"8112", "X..70"},
    {"8200", "X..70"},
    // Company internal.
    {"90", "X..30"},
    {"91-99", "X..90"},
};

// The first two digits of the identifiers a reader needs no FNC1 after, and their data lengths.
int TamanhoPredefinido(const QByteArray& ai) {
    // Only the first two digits count, read as a number: "00" gives 0 and 18, "410" gives 41 and
    // 13, and "3103" gives 31 and 6.
    switch (ai.left(2).toInt()) {
    case 0:
        return 18;
    case 1:
    case 2:
    case 3:
        return 14;
    case 4:
        return 16;
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 31:
    case 32:
    case 33:
    case 34:
    case 35:
    case 36:
        return 6;
    case 20:
        return 2;
    case 41:
        return 13;
    default:
        return 0;
    }
}

TRegra Regra(const char* formato) {
    TRegra r;
    // Parts are separated by single spaces. Each is a type letter, an optional "..", a decimal
    // count and an optional mark letter.
    const QList<QByteArray> partes = QByteArray(formato).split(' ');
    for (const QByteArray& p : partes) {
        TParte parte;
        parte.tipo = p[0];
        qsizetype i = 1;
        const bool variavel = p.mid(1, 2) == "..";
        if (variavel)
            i = 3;
        qsizetype fim = i;
        while (fim < p.size() && p[fim] >= '0' && p[fim] <= '9')
            ++fim;
        parte.maximo = p.mid(i, fim - i).toInt();
        // A variable part may be empty unless it is the first. So "N13c X..17" gives 13..13 then
        // 0..17, and "X..20" gives 1..20.
        parte.minimo = variavel ? (r.partes.isEmpty() ? 1 : 0) : parte.maximo;
        // The mark is the single character right after the count, or 0 when the part ends there.
        parte.marca = fim < p.size() ? p[fim] : 0;
        r.partes << parte;
    }
    return r;
}

const QHash<QByteArray, TRegra>& Tabela() {
    // Built on the first call and then kept. C++ runs this initialisation once even with
    // concurrent first callers.
    static const QHash<QByteArray, TRegra> tabela = [] {
        QHash<QByteArray, TRegra> t;
        for (const TDefinicao& d : kIdentificadores) {
            const QByteArray ai(d.ai);
            const TRegra regra = Regra(d.formato);
            const qsizetype traco = ai.indexOf('-');
            QList<QByteArray> ais{ai};
            if (traco > 0) {
                ais.clear();
                // A range such as "3100-3105" becomes 3100 to 3105. Each number is padded with
                // zeros to the width of the lower bound, so "91-99" stays two digits.
                const QByteArray de = ai.left(traco), ate = ai.mid(traco + 1);
                for (int n = de.toInt(); n <= ate.toInt(); ++n)
                    ais << QByteArray::number(n).rightJustified(de.size(), '0');
            }
            for (const QByteArray& a : ais) {
                TRegra r = regra;
                // Each expanded identifier gets its predefined length from its own first two
                // digits, so all of (3100)-(3105) get 6.
                r.predefinido = TamanhoPredefinido(a);
                t.insert(a, r);
            }
        }
        return t;
    }();
    return tabela;
}

bool Digito(char c) {
    return c >= '0' && c <= '9';
}

// GS1's set of 82 characters, the one every alphanumeric field takes.
bool CaractereGs1(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || Digito(c))
        return true;
    return QByteArrayView("!\"%&'()*+,-./:;<=>?_").contains(c);
}

QString Caractere(char c) {
    const uchar u = uchar(c);
    // Printable ASCII is shown between guillemets; anything else is shown as two lowercase hex
    // digits, so GS reads "byte 1d".
    return u >= 32 && u < 127 ? QStringLiteral("«%1»").arg(QLatin1Char(c))
                              : QStringLiteral("byte %1").arg(u, 2, 16, QLatin1Char('0'));
}

bool HoraValida(const QByteArray& hhmm) {
    // Only upper bounds are tested, because Confere has already required digits for this part.
    return hhmm.left(2).toInt() <= 23 && hhmm.mid(2, 2).toInt() <= 59;
}

// Why `valor` breaks the rule of `ai`; empty when it keeps it.
QString Confere(const QByteArray& ai, const TRegra& regra, const QByteArray& valor) {
    // This covers an identifier directly followed by GS or by the end of the data.
    if (valor.isEmpty())
        return QStringLiteral("sem dados");
    qsizetype pos = 0;
    for (qsizetype k = 0; k < regra.partes.size(); ++k) {
        const TParte& p = regra.partes[k];
        const qsizetype resta = valor.size() - pos;
        const bool ultima = k + 1 == regra.partes.size();
        // A fixed part takes exactly its count, and a variable one takes what remains up to its
        // maximum. Only the last part can therefore leave bytes over.
        qsizetype tamanho = p.minimo == p.maximo ? p.maximo : std::min<qsizetype>(resta, p.maximo);
        // Too short: the message gives the sum of all minimums, prefixed "ao menos" unless there
        // is one part or the sum is zero. For (253), "N13c X..17", with 10 characters: "com 10
        // caracteres; o (253) tem ao menos 13".
        if (resta < p.minimo) {
            int total = 0;
            for (const TParte& q : regra.partes)
                total += q.minimo;
            return QStringLiteral("com %1 caracteres; o (%2) tem %3%4")
                .arg(valor.size())
                .arg(QString::fromLatin1(ai))
                .arg(regra.partes.size() == 1 || total == 0 ? QString() : QStringLiteral("ao menos "))
                .arg(total);
        }
        // Bytes beyond the last part mean the field ran on. LeElementosGs1 caps predefined
        // identifiers at their length, which in this table equals their parts' total, so this is
        // reached by the others. For example, (422) given "03901" yields "com 5 caracteres; o
        // (422) tem 3 (falta o FNC1 depois dele?)".
        if (ultima && resta > tamanho) {
            int maximo = 0;
            for (const TParte& q : regra.partes)
                maximo += q.maximo;
            const bool fixo = regra.partes.size() == 1 && p.minimo == p.maximo;
            return QStringLiteral("com %1 caracteres; o (%2) tem %3%4 (falta o FNC1 depois dele?)")
                .arg(valor.size())
                .arg(QString::fromLatin1(ai))
                .arg(fixo ? QString() : QStringLiteral("no máximo "))
                .arg(maximo);
        }
        const QByteArray parte = valor.mid(pos, tamanho);
        // Each character of this part is checked against its type: N accepts digits only, X the
        // GS1 set.
        for (char c : parte) {
            if (p.tipo == 'N' && !Digito(c))
                return QStringLiteral("caractere não numérico %1").arg(Caractere(c));
            if (p.tipo == 'X' && !CaractereGs1(c))
                return QStringLiteral("caractere fora do conjunto do GS1 %1").arg(Caractere(c));
        }
        // The check digit covers only this part's own digits; for (8003) that is its 13-digit
        // second part. The emptiness guard keeps left() and back() away from an empty part.
        if (p.marca == 'c' && !parte.isEmpty()) {
            const char certo = DigitoVerificadorChaveGs1(parte.left(parte.size() - 1));
            if (parte.back() != certo)
                return QStringLiteral("dígito verificador %1; o certo é %2")
                    .arg(QLatin1Char(parte.back()))
                    .arg(QLatin1Char(certo));
        }
        if (p.marca == 'd' || p.marca == 'z' || p.marca == 't') {
            // DataGs1 reads day 00 as the month's last day, so 'd' and 't' must refuse it here
            // first. 't' then reads HHMM from the part's seventh to tenth digits.
            const bool diaZero = parte.mid(4, 2) == "00";
            if ((diaZero && p.marca != 'z') || !DataGs1(parte.left(6)).isValid())
                return QStringLiteral("data inexistente");
            if (p.marca == 't' && !HoraValida(parte.mid(6, 4)))
                return QStringLiteral("hora inexistente");
        }
        // Advances by the part's actual length, which for a variable part may be less than its
        // maximum.
        pos += parte.size();
    }
    return {};
}

} // namespace

// Weights run 3, 1, 3, … from the rightmost digit. For "12345": 5·3+4+3·3+2+1·3 = 33, then
// (10-3)%10 gives '7'. Empty input gives '0'. Non-digits are not checked; Confere has already
// checked them for its calls.
char DigitoVerificadorChaveGs1(const QByteArray& digitos) {
    int soma = 0;
    for (qsizetype i = 0; i < digitos.size(); ++i)
        soma += (digitos[digitos.size() - 1 - i] - '0') * (i % 2 == 0 ? 3 : 1);
    return char('0' + (10 - soma % 10) % 10);
}

int DigitosAiConhecidoGs1(const QByteArray& dados, qsizetype pos) {
    const QHash<QByteArray, TRegra>& tabela = Tabela();
    // Tries 2, 3, then 4 digits and returns the first length the table holds. No identifier in the
    // table begins with another one, so at most one length can match.
    for (int n = 2; n <= 4 && pos + n <= dados.size(); ++n)
        if (tabela.contains(dados.mid(pos, n)))
            return n;
    return 0;
}

QDate DataGs1(const QByteArray& aammdd, const QDate& hoje) {
    if (aammdd.size() != 6 || !std::all_of(aammdd.begin(), aammdd.end(), Digito))
        return {};
    const int aa = aammdd.left(2).toInt(), mes = aammdd.mid(2, 2).toInt(), dia = aammdd.mid(4, 2).toInt();
    // With hoje in 2025: "75" is 50 years ahead and gives 2075, and "76" is 51 ahead and gives
    // 1976. A year 50 or more behind moves to the next century.
    const int seculo = hoje.year() - hoje.year() % 100;
    const int diferenca = aa - hoje.year() % 100;
    const int ano = seculo + aa + (diferenca >= 51 ? -100 : diferenca <= -50 ? 100 : 0);
    // The month is checked before the day, so day 00 of month 13 is refused too. "240200" gives 29
    // February 2024.
    if (mes < 1 || mes > 12)
        return {};
    if (dia == 0)
        return QDate(ano, mes, 1).addMonths(1).addDays(-1);
    return QDate::isValid(ano, mes, dia) ? QDate(ano, mes, dia) : QDate();
}

TLeituraGs1 LeElementosGs1(const QByteArray& dados) {
    TLeituraGs1 r;
    const QHash<QByteArray, TRegra>& tabela = Tabela();
    qsizetype pos = 0;
    while (pos < dados.size()) {
        // A separator after a field of predefined length is allowed, and means nothing.
        if (dados[pos] == kGs) {
            ++pos;
            continue;
        }
        // Each pass works inside the stretch that ends at the next GS or at the end of the data.
        qsizetype fim = dados.indexOf(kGs, pos);
        if (fim < 0)
            fim = dados.size();
        const int digitos = DigitosAiConhecidoGs1(dados, pos);
        // The failure has no identifier and carries the whole stretch up to the GS.
        if (digitos == 0 || pos + digitos > fim) {
            r.falha = TFalhaGs1{
                {}, dados.mid(pos, fim - pos), QStringLiteral("identificador de aplicação desconhecido")};
            return r;
        }
        const QByteArray ai = dados.mid(pos, digitos);
        const TRegra& regra = tabela[ai];
        pos += digitos;
        // A predefined length takes that many bytes, or fewer if the stretch ends first, and
        // Confere then reports the shortfall. The rest of the stretch starts the next identifier
        // without a GS. For example, "01" + 14 digits + "3103020600" + "21ABC" gives 14 digits to
        // (01), 6 to (3103), then "ABC" to (21).
        const qsizetype tamanho =
            regra.predefinido > 0 ? std::min<qsizetype>(regra.predefinido, fim - pos) : fim - pos;
        const QByteArray valor = dados.mid(pos, tamanho);
        pos += tamanho;
        QString motivo = Confere(ai, regra, valor);
        // An identifier seen again passes only with the same value, and it is then listed twice.
        if (motivo.isEmpty())
            for (const TElementoGs1Lido& e : r.elementos)
                if (e.ai == ai && e.valor != valor)
                    motivo =
                        QStringLiteral("repetido com outro valor (%1)").arg(QString::fromLatin1(e.valor));
        if (!motivo.isEmpty()) {
            r.falha = TFalhaGs1{ai, valor, motivo};
            return r;
        }
        r.elementos << TElementoGs1Lido{ai, valor};
    }
    // Data that is empty or holds only GS bytes counts as a failure with no elements.
    if (r.elementos.isEmpty())
        r.falha = TFalhaGs1{{}, {}, QStringLiteral("sem elementos GS1")};
    return r;
}

int TamanhoPredefinidoGs1(const QByteArray& ai) {
    return TamanhoPredefinido(ai);
}

QList<TCampoModeloGs1> CamposModeloGs1(const QByteArray& trecho) {
    QList<TCampoModeloGs1> r;
    qsizetype pos = 0;
    while (pos < trecho.size()) {
        const int digitos = DigitosAiConhecidoGs1(trecho, pos);
        // A stretch that opens with a placeholder instead of an identifier therefore yields no
        // fields.
        if (digitos == 0)
            break; // not an identifier (or a placeholder in its place): nothing more can be told
        TCampoModeloGs1 campo;
        campo.ai = trecho.mid(pos, digitos);
        pos += digitos;
        const int tamanho = TamanhoPredefinido(campo.ai);
        // A placeholder runs to the first ">>" after it. If it is never closed, the walk stops
        // without adding this field.
        if (trecho.mid(pos, 2) == "<<") {
            const qsizetype fecha = trecho.indexOf(">>", pos);
            if (fecha < 0)
                break;
            campo.marcador = QString::fromLatin1(trecho.mid(pos, fecha + 2 - pos));
            pos = fecha + 2;
            // "21<<NUMERO_CAIXA>>3103<<PESO_GS1>>" marks (21), because more follows a field that
            // needs an FNC1. "3103<<PESO_GS1>>21<<NUMERO_CAIXA>>" marks neither field.
            campo.faltaFnc1 = tamanho == 0 && pos < trecho.size();
        } else {
            // Written out: a field of predefined length takes its length, another the rest.
            pos = tamanho > 0 ? pos + tamanho : trecho.size();
        }
        r << campo;
    }
    return r;
}

QString TLeituraGs1::Texto() const {
    QStringList r;
    for (const TElementoGs1Lido& e : elementos)
        r << QLatin1Char('(') + QString::fromLatin1(e.ai) + QLatin1Char(')') + QString::fromLatin1(e.valor);
    return r.join(QLatin1Char(' '));
}

std::optional<QByteArray> TLeituraGs1::Valor(const QByteArray& ai) const {
    // An identifier read twice has the same value both times, so the first match stands for all of
    // them.
    for (const TElementoGs1Lido& e : elementos)
        if (e.ai == ai)
            return e.valor;
    return std::nullopt;
}
