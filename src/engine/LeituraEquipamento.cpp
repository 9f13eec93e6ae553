/*
 * Stateless text helpers behind the header's declarations: they pad numbers, turn a time of day
 * into milliseconds, cut a reading string at fixed offsets, map controller text to refusal codes,
 * and rebuild an "Aplipack" message as a reading string. They also turn PLC slot codes into text.
 * On the "Aplipack" path, DecompoeAplipack runs first and LeituraAplipack runs only once the
 * pre-label id is known.
 */
#include "LeituraEquipamento.h"

#include "CodigosErro.h"
#include "Excecoes.h"
#include "FormatoModulo.h"

#include <QTime>

// Example: "12" with tamanho 5 gives "00012". The early return keeps the fill count from going
// negative.
QString CompletaZerosEsquerda(const QString& texto, int tamanho) {
    if (texto.size() >= tamanho)
        return texto;
    return QString(tamanho - texto.size(), QLatin1Char('0')) + texto;
}

// Example: 01:02:03.004 gives 3600000 + 120000 + 3000 + 4 = 3723004. The hour and minute terms are
// widened first; the seconds term peaks at 59999 and fits in an int.
std::int64_t MilissegundosDoDia(TDateTime hora) {
    const QTime t = DateTimeToQt(hora).time();
    return std::int64_t(t.hour()) * 3600000 + std::int64_t(t.minute()) * 60000 + t.second() * 1000 + t.msec();
}

namespace {
// The number a digit field holds, without leading zeros ("000001234" -> "1234").
QString NumeroSemZeros(const QString& campo) {
    // Trimming makes a field of spaces count as blank. StrToFloat then rejects any other
    // non-number, and FloatToStr drops the leading zeros.
    const QString t = campo.trimmed();
    if (t.isEmpty())
        return QString();
    return FloatToStr(StrToFloat(t));
}
} // namespace

// The mid offsets are 0-based, and the character at index 21 goes into no field. On a short string
// mid returns empty fields rather than failing. indexOf removes only the first "g", so "1250g"
// gives FPeso "1250".
TCamposLeitura DecompoeLeitura(const QString& leitura) {
    TCamposLeitura c;
    c.FCodigoProduto = NumeroSemZeros(leitura.mid(0, 9));
    c.FNumeroCaixa = leitura.mid(9, 10);
    c.FTemperatura = leitura.mid(19, 1);
    c.FTipoLinha = leitura.mid(20, 1);
    c.FPecas = leitura.mid(22, 2);
    c.FPeso = leitura.mid(25);
    const qsizetype g = c.FPeso.indexOf(QLatin1Char('g'));
    if (g >= 0)
        c.FPeso.remove(g, 1);
    return c;
}

QString ErroControlador(const QString& esteira, const QString& texto) {
    if (esteira == EsteiraTorfresma) {
        if (texto.contains(QLatin1String("ERRO1")))
            return ERROR_0024;
        if (texto.contains(QLatin1String("ERRO2")))
            return ERROR_0025;
        if (texto.contains(QLatin1String("ERRO3")))
            return ERROR_0026;
        if (texto.contains(QLatin1String("ERRO4")))
            return ERROR_0027;
    } else if (esteira == EsteiraWRAutomacao) {
        if (texto.contains(QLatin1String("NO READ")))
            return ERROR_0028;
    }
    return QString();
}

QList<QByteArray> PalavrasErroControlador(const QString& esteira) {
    if (esteira == EsteiraTorfresma)
        return {"ERRO1", "ERRO2", "ERRO3", "ERRO4"};
    if (esteira == EsteiraWRAutomacao)
        return {"NO READ"};
    return {};
}

// More than 25 characters means at least one character from position 26 on, and that character may
// be the "g" alone.
bool FormaDeLeitura(const QString& texto) { return texto.size() > 25 && texto.endsWith(QLatin1Char('g')); }

std::optional<QString> GramasDoPeso(const QString& pesoKg) {
    double kg = 0;
    if (!TryStrToFloat(pesoKg, kg))
        return std::nullopt;
    return FloatToStr(kg * 1000);
}

QString TextoLimitado(const QString& texto, qsizetype maximo) {
    return texto.size() <= maximo ? texto : texto.left(maximo) + MarcaCorte;
}

TMensagemAplipack DecompoeAplipack(const QString& mensagem) {
    TMensagemAplipack m;
    m.alfa = mensagem.mid(2, 7);
    m.produto = mensagem.mid(10, 6);
    m.pecas = mensagem.mid(16, 3);
    double produto = 0;
    // A blank product is not invalid. Only non-blank text that fails to convert sets the flag.
    m.produtoInvalido = !m.produto.trimmed().isEmpty() && !TryStrToFloat(m.produto.trimmed(), produto);
    // The controller writes its weight with a decimal point; the module reads a decimal comma.
    QString peso = mensagem.mid(20, 5);
    // Example: "1.250" becomes "1,250", which GramasDoPeso turns into "1250".
    peso.replace(QLatin1Char('.'), QLatin1Char(','));
    if (!peso.trimmed().isEmpty()) {
        const auto gramas = GramasDoPeso(peso);
        m.gramas = gramas.value_or(QString());
        m.pesoInvalido = !gramas;
    }
    return m;
}

// Example: product "001234", id "567", pieces "012", grams "1250" give "000001234" + "0000000567"
// + "R1012%1250g". DecompoeLeitura then reads "R" as the temperature flag, "1" as the line kind
// and "12" as the pieces.
QString LeituraAplipack(const TMensagemAplipack& m, const QString& idPreEtiqueta) {
    return CompletaZerosEsquerda(NumeroSemZeros(m.produto), 9) + CompletaZerosEsquerda(idPreEtiqueta, 10)
           + QStringLiteral("R1") + m.pecas + QLatin1Char('%') + m.gramas + QLatin1Char('g');
}

// Example: {"65", "66", "", "0", "67"} gives "AB"; the blank slot is skipped and the "67" after
// the zero is never read. A code above 0xFFFF is refused because one QChar holds one UTF-16 unit.
std::optional<QString> TextoDosCodigos(const QStringList& valores) {
    QString texto;
    for (const QString& v : valores) {
        if (v.isEmpty())
            continue;
        bool ok = false;
        const int codigo = v.toInt(&ok);
        if (!ok || codigo < 0 || codigo > 0xFFFF)
            return std::nullopt;
        if (codigo == 0)
            break;
        texto += QChar(char16_t(codigo));
    }
    return texto;
}
