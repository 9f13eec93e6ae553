/*
 * Turns a ZPL printer's three-line host status answer into a TStatusImpressoraZpl, builds such an
 * answer from a status, and words the reasons a printer cannot print. DecodificaStatusZpl reads
 * frames between STX and ETX, splits each on commas and takes flags and counts by field position.
 * RespostaStatusZpl writes those same positions, so a status it writes with non-negative counts
 * decodes back to the same fields.
 */
#include "StatusImpressoraZpl.h"

#include <QList>
#include <QStringList>

namespace {

constexpr char kStx = '\x02';
constexpr char kEtx = '\x03';

// A flag field: exactly "0" or "1".
bool Bandeira(const QByteArray& campo, bool& valor) {
    if (campo == "0" || campo == "1") {
        valor = campo == "1";
        return true;
    }
    return false;
}

// True only for a non-empty field that converts whole to an int, so "12a" fails.
bool Numero(const QByteArray& campo, int& valor) {
    bool ok = false;
    valor = campo.toInt(&ok);
    return ok && !campo.isEmpty();
}

} // namespace

QString TStatusImpressoraZpl::MotivoRecusa() const {
    QStringList motivos;
    if (papelAcabou)
        motivos << QStringLiteral("sem papel");
    if (ribbonAcabou)
        motivos << QStringLiteral("sem ribbon");
    if (cabecaAberta)
        motivos << QStringLiteral("com a cabeça de impressão aberta");
    if (motivos.isEmpty())
        return QString();
    // The last reason is joined with "e" and the earlier ones with commas. Paper out plus head
    // open gives "Impressora sem papel e com a cabeça de impressão aberta."
    QString texto = motivos.takeLast();
    if (!motivos.isEmpty())
        texto = motivos.join(QStringLiteral(", ")) + QStringLiteral(" e ") + texto;
    return QStringLiteral("Impressora ") + texto + QLatin1Char('.');
}

TResultadoStatusZpl DecodificaStatusZpl(const QByteArray& resposta, TStatusImpressoraZpl& status) {
    QList<QByteArray> linhas;
    qsizetype i = 0;
    // Text outside the frames, such as CR LF, is skipped. A missing STX or ETX yields Incompleto
    // rather than Invalido.
    while (linhas.size() < 3) {
        const qsizetype inicio = resposta.indexOf(kStx, i);
        if (inicio < 0)
            return TResultadoStatusZpl::Incompleto;
        const qsizetype fim = resposta.indexOf(kEtx, inicio + 1);
        if (fim < 0)
            return TResultadoStatusZpl::Incompleto;
        linhas << resposta.mid(inicio + 1, fim - inicio - 1);
        i = fim + 1;
    }
    const QList<QByteArray> s1 = linhas[0].split(','), s2 = linhas[1].split(','), s3 = linhas[2].split(',');
    // Extra fields are tolerated; fewer than the positions read below give Invalido.
    if (s1.size() < 12 || s2.size() < 11 || s3.size() < 2)
        return TResultadoStatusZpl::Invalido;
    // Fills a local copy, so status stays untouched unless every field is valid.
    TStatusImpressoraZpl r;
    bool ok = Bandeira(s1[1], r.papelAcabou) && Bandeira(s1[2], r.pausada) &&
              Numero(s1[4], r.formatosNoBuffer) && Bandeira(s1[5], r.bufferCheio) &&
              Bandeira(s1[10], r.temperaturaBaixa) && Bandeira(s1[11], r.temperaturaAlta) &&
              Bandeira(s2[2], r.cabecaAberta) && Bandeira(s2[3], r.ribbonAcabou) &&
              Numero(s2[8], r.etiquetasRestantes);
    if (!ok)
        return TResultadoStatusZpl::Invalido;
    status = r;
    return TResultadoStatusZpl::Completo;
}

QByteArray RespostaStatusZpl(const TStatusImpressoraZpl& s) {
    auto b = [](bool v) { return v ? '1' : '0'; };
    QByteArray r;
    // 030: 9600 bd, 8 data bits, 1 stop bit, no parity, Xon/Xoff; label of 1245 dots.
    r += kStx;
    // Field 4 holds the format count padded to three digits, for example 5 becomes "005".
    r += QByteArray("030,") + b(s.papelAcabou) + ',' + b(s.pausada) + ",1245," +
         QByteArray::number(s.formatosNoBuffer).rightJustified(3, '0') + ',' + b(s.bufferCheio) +
         ",0,0,000,0," + b(s.temperaturaBaixa) + ',' + b(s.temperaturaAlta);
    r += kEtx;
    r += "\r\n";
    // Function settings 001, thermal transfer, tear-off, format while printing always 1.
    r += kStx;
    r += QByteArray("001,0,") + b(s.cabecaAberta) + ',' + b(s.ribbonAcabou) + ",1,2,6,0," +
         QByteArray::number(s.etiquetasRestantes).rightJustified(8, '0') + ",1,000";
    r += kEtx;
    r += "\r\n";
    r += kStx;
    r += "1234,0";
    r += kEtx;
    r += "\r\n";
    return r;
}
