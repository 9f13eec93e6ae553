#include "ProtecaoValoresZpl.h"

#include <algorithm>

namespace {

bool QuebraDeLinha(QChar c) {
    return c == u'\r' || c == u'\n';
}

// A command's name (one or two characters, upper-cased as printers take them) as one number: the
// reading compares names for every command of every label.
constexpr quint32 Nome(const char (&n)[3]) {
    return quint32(quint8(n[0])) << 16 | quint8(n[1]);
}
constexpr quint32 Nome(const char (&n)[2]) {
    return quint32(quint8(n[0])) << 16;
}

// As the reader of the drawing upper-cases names: ASCII letters only.
char16_t Maiuscula(QChar c) {
    const char16_t u = c.unicode();
    return u >= u'a' && u <= u'z' ? char16_t(u - u'a' + u'A') : u;
}

// The indicator of the ^FH this writes (the printers' default); the next ones only when the layout
// made it a prefix.
constexpr char16_t kIndicadores[] = {u'_', u'\\', u'|', u'#'};

// Reads the text as the printer will, writing it out with each value character made harmless. The
// reading follows ComandosZpl (the reader of the drawing), with one difference that is the point:
// a value character is never a prefix.
class TProtecao {
  public:
    TProtecao(const QString& texto, const QByteArray& deValor) : FTexto(texto), FDeValor(deValor) {
        FSaida.reserve(texto.size() + texto.size() / 8);
    }

    // lugares: when given, receives the place of each value character (and no run is copied).
    QString Executa(QList<TLugarValorZpl>* lugares = nullptr) {
        const QChar* t = FTexto.constData();
        const char* v = FDeValor.constData();
        const qsizetype n = FTexto.size();
        qsizetype i = 0;
        while (i < n) {
            if (lugares && v[i]) {
                *lugares << Lugar();
                Valor(t[i++]);
                continue;
            }
            // Most of a label is data that passes as it is: copied a run at a time, up to the next
            // character that matters to the reading.
            if ((FFase == TFase::Dados || FFase == TFase::Texto) && !FPodeArroba && !FEsperaIndicador) {
                qsizetype j = i;
                if (!v[i]) {
                    const bool indicador = FDadosCampo && FFhNosso;
                    while (j < n && !v[j] && t[j] != FCircunflexo && t[j] != FTil &&
                           !(indicador && t[j] == FIndicador))
                        ++j;
                } else {
                    const bool indicador = FDadosCampo && FFh;
                    while (j < n && v[j] && !Prefixo(t[j]) && !(indicador && t[j] == FIndicador))
                        ++j;
                }
                if (j > i) {
                    FSaida.append(t + i, j - i);
                    i = j;
                    continue;
                }
            }
            if (v[i])
                Valor(t[i]);
            else
                Modelo(t[i]);
            ++i;
        }
        return std::move(FSaida);
    }

  private:
    TLugarValorZpl Lugar() const {
        TLugarValorZpl l;
        l.sempre = FFase == TFase::Nome || FFase == TFase::NovoCaractere || FPodeArroba || FEsperaIndicador;
        l.dadosCampo = FFase == TFase::Dados && FDadosCampo;
        l.circunflexo = FCircunflexo;
        l.til = FTil;
        if (FFh)
            l.indicador = FIndicador;
        return l;
    }

    enum class TFase {
        Texto,         // before the first prefix
        Nome,          // the command's name
        NovoCaractere, // the character ^CC, ^CT or ^CD puts in force
        Dados,         // what follows the name, up to the next prefix
    };

    // A character of the layout: trusted, it may start commands.
    void Modelo(QChar c) {
        switch (FFase) {
        case TFase::Nome:
            FSaida += c;
            // Printers drop line breaks wherever they come, between a prefix and its name too.
            if (QuebraDeLinha(c))
                return;
            if (FLetrasNome++ == 0)
                FNome = quint32(Maiuscula(c)) << 16;
            else
                FNome |= Maiuscula(c);
            if (FNome == Nome("A") || FLetrasNome == 2)
                NomeCompleto();
            return;
        case TFase::NovoCaractere:
            FSaida += c;
            if (QuebraDeLinha(c))
                return;
            if (FNome == Nome("CC"))
                FCircunflexo = c;
            else if (FNome == Nome("CT"))
                FTil = c;
            FFase = TFase::Dados;
            FDadosCampo = false;
            return;
        case TFase::Texto:
        case TFase::Dados:
            break;
        }
        if (FPodeArroba) {
            FPodeArroba = false;
            if (c == u'@') {
                FNome = Nome("A@");
                FSaida += c;
                return;
            }
        }
        // Either prefix starts a command, in field data too (a printer acts on a tilde wherever it comes).
        if (c == FCircunflexo || c == FTil) {
            IniciaComando(c);
            return;
        }
        if (FFase == TFase::Dados) {
            if (FEsperaIndicador && !QuebraDeLinha(c)) {
                FIndicador = c;
                FEsperaIndicador = false;
            }
            // The ^FH this wrote would turn the layout's own indicator followed by two hexadecimal
            // digits into another byte.
            if (FDadosCampo && FFhNosso && c == FIndicador) {
                FSaida += Escape(c);
                return;
            }
        }
        FSaida += c;
    }

    // A character of a value.
    void Valor(QChar c) {
        if (FFase == TFase::Nome || FFase == TFase::NovoCaractere)
            return;
        if (FPodeArroba) {
            FPodeArroba = false;
            if (c == u'@') // it would make the layout's ^A the command ^A@
                return;
        }
        if (FFase == TFase::Dados && FDadosCampo) {
            if (!Prefixo(c) && !(FFh && c == FIndicador)) {
                FSaida += c;
                return;
            }
            if (!FFh)
                InsereFh();
            FSaida += Escape(c);
            return;
        }
        if (Prefixo(c))
            return;
        if (FFase == TFase::Dados && FEsperaIndicador && !QuebraDeLinha(c)) {
            FIndicador = c;
            FEsperaIndicador = false;
        }
        FSaida += c;
    }

    // The prefixes in force and the defaults: a printer that was left with other prefixes by an
    // earlier job still takes no command from a value.
    bool Prefixo(QChar c) const { return c == FCircunflexo || c == FTil || c == u'^' || c == u'~'; }

    void IniciaComando(QChar c) {
        FInicioComando = FSaida.size();
        FSaida += c;
        FFase = TFase::Nome;
        FNome = 0;
        FLetrasNome = 0;
        FEsperaIndicador = false;
    }

    void NomeCompleto() {
        if (FNome == Nome("CC") || FNome == Nome("CT") || FNome == Nome("CD")) {
            FFase = TFase::NovoCaractere;
            return;
        }
        FFase = TFase::Dados;
        FPodeArroba = FNome == Nome("A");
        FDadosCampo = FNome == Nome("FD") || FNome == Nome("FV");
        FInicioDados = FSaida.size();
        // A field's ^FH lasts until the field ends (the drawing ends it at the next origin too).
        if (FNome == Nome("FS") || FNome == Nome("FO") || FNome == Nome("FT") || FNome == Nome("XA") || FNome == Nome("XZ")) {
            FFh = FFhNosso = false;
        } else if (FNome == Nome("FH")) {
            FFh = true;
            FFhNosso = false;
            FIndicador = kIndicadores[0];
            FEsperaIndicador = true;
        }
    }

    // The field's data needs escapes and the field has no ^FH: one goes right before its ^FD, and
    // the indicator already written in this data is escaped, so it prints as it was.
    void InsereFh() {
        FIndicador = *std::find_if(std::begin(kIndicadores), std::end(kIndicadores) - 1,
                                   [&](QChar i) { return i != FCircunflexo && i != FTil; });
        FFh = FFhNosso = true;
        const QString dados = FSaida.mid(FInicioDados);
        FSaida.truncate(FInicioDados);
        for (QChar d : dados)
            if (d == FIndicador)
                FSaida += Escape(d);
            else
                FSaida += d;
        const QString fh = QString(FCircunflexo) + QStringLiteral("FH") + FIndicador;
        FSaida.insert(FInicioComando, fh);
        FInicioDados += fh.size();
    }

    // The character's bytes (UTF-8, as the text is sent) as indicator and two hexadecimal digits
    // each. A layout that made a hexadecimal digit a prefix gets the other case of the letters;
    // when a digit itself is the prefix, the character is left out.
    QString Escape(QChar c) const {
        const QByteArray bytes = QString(c).toUtf8();
        for (const bool minusculas : {false, true}) {
            QString r;
            for (const char b : bytes) {
                const QString hex = QStringLiteral("%1").arg(uint(uchar(b)), 2, 16, QLatin1Char('0'));
                r += FIndicador;
                r += minusculas ? hex : hex.toUpper();
            }
            if (!r.contains(FCircunflexo) && !r.contains(FTil))
                return r;
        }
        return {};
    }

    const QString& FTexto;
    const QByteArray& FDeValor;
    QString FSaida;

    QChar FCircunflexo = u'^', FTil = u'~';
    TFase FFase = TFase::Texto;
    quint32 FNome = 0;            // Nome()
    int FLetrasNome = 0;
    bool FPodeArroba = false;     // just after ^A: an "@" next makes it ^A@
    bool FDadosCampo = false;     // ^FD or ^FV
    qsizetype FInicioComando = 0; // in FSaida, the current command's prefix
    qsizetype FInicioDados = 0;   // in FSaida, its data
    // The current field's ^FH.
    bool FFh = false;
    bool FFhNosso = false;         // written here, not by the layout
    bool FEsperaIndicador = false; // the ^FH's data has not begun: its first character is the indicator
    QChar FIndicador = kIndicadores[0];
};

} // namespace

QString ProtegeValoresZpl(const QString& texto, const QByteArray& deValor) {
    if (!std::any_of(deValor.cbegin(), deValor.cend(), [](char v) { return v != 0; }))
        return texto;
    return TProtecao(texto, deValor).Executa();
}

QList<TLugarValorZpl> LugaresValoresZpl(const QString& texto, const QByteArray& deValor) {
    QList<TLugarValorZpl> lugares;
    TProtecao(texto, deValor).Executa(&lugares);
    return lugares;
}

bool ValorIntactoZpl(const TLugarValorZpl& lugar, QStringView valor) {
    if (lugar.sempre)
        return false;
    for (const QChar c : valor)
        if (c == lugar.circunflexo || c == lugar.til || c == u'^' || c == u'~' ||
            (lugar.dadosCampo && c == lugar.indicador && !lugar.indicador.isNull()))
            return false;
    return true;
}
