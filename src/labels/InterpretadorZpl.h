#pragma once
// Reads the commands of a ZPL text as a printer does and turns each label (^XA ... ^XZ) into the
// shapes it prints, in printer dots, still unpainted. RenderizadorZpl paints them.
//
// State follows the printer: ^PW, ^LL, ^LH, ^LS, ^PO and ^CI last to the end of the text; fonts
// (^CF), orientation (^FW), bar code defaults (^BY) and reversal (^LR) are reset by ^XA; everything
// a field takes (^FO/^FT, ^A, ^FB, ^FH, ^FR, the ^B or ^G command, ^FD) ends at its ^FS. A command
// that is not drawn is named in the warnings, with its offset in the text, and the rest goes on.
//
// Each label is handed over as it ends, so only one label's shapes are held at a time. A label
// holds at most kMaximoElementos shapes and kMaximoBytesEtiqueta of them (outlines, bars and
// bitmaps): far beyond any real label, and what a malicious or broken text can cost; the fields
// past either bound are not drawn, with a warning.
//
// Needs a QGuiApplication (text is outlined with the system's fonts). Any thread may use its own
// instance.

#include "CodigoBarrasZpl.h"
#include "ComandosZpl.h"
#include "TextoZpl.h"

#include <QImage>
#include <QList>
#include <QPainterPath>
#include <QStringList>
#include <QTransform>

#include <functional>
#include <optional>

// What a bar code shape holds beyond its bars, for the label check (VerificacaoEtiqueta): which
// decoder reads it, where, and which of the label's bar code fields it is.
struct TCodigoBarrasElementoZpl {
    QByteArray comando;    // "BC", "BE", "B2", "BX", "BQ"
    char modo = 0;         // ^BC's mode (N, A, D, U); 0 for the others
    QByteArray dados;      // the field's bytes as encoded (hex escapes applied)
    QRectF barras;         // the bars alone (no interpretation line), in the field's coordinates
    int modulo = 1;        // narrow module (linear) or module side (matrix), in dots
    char orientacao = 'N'; // N, R, I or B
    int ordem = -1;        // the label's n-th bar code field, from 0, counting those not drawn
};

// One shape of a label. forma, barras and grafico are in the field's own coordinates; posicao
// takes them onto the label.
struct TElementoZpl {
    QTransform posicao;
    QPainterPath forma;
    QList<QRectF> barras;    // bar code modules: filled as rectangles, far cheaper than one path
    QImage grafico;          // ^GF, Format_Mono, index 1 = dot
    bool branco = false;     // drawn in white (^GB ... W)
    bool reverso = false;    // ^FR / ^LR: inverts what lies under it
    QRectF Limites() const;  // on the label
    qsizetype Bytes() const; // the memory it holds, about
    // The field as messages name it ("^FO40,580 ^BC 00000050017"), and a bar code's own facts.
    QString campo;
    std::optional<TCodigoBarrasElementoZpl> codigo;
};

struct TDesenhoZpl {
    QList<TElementoZpl> elementos;
    // Bar code fields a printer prints and this drawing does not (an unsupported symbol, data the
    // symbol cannot hold): the field and why, so the label check does not take them as absent.
    QList<QPair<QString, QString>> codigosNaoDesenhados;
    // Bar code fields whose data is empty: a printer prints nothing for them.
    QStringList codigosVazios;
    int largura = 0;        // ^PW, 0 = not given
    int comprimento = 0;    // ^LL, 0 = not given
    bool invertida = false; // ^POI: the whole label upside down
};

class TInterpretadorZpl {
  public:
    // `avisos` receives the warnings (the caller's list, kept short).
    TInterpretadorZpl(int pontosPorMm, QStringList& avisos);
    // One text per instance: the printer's state starts from its defaults. The text is read command
    // by command; `entrega` receives each label as it ends (it may move from it). Returns how many
    // labels were handed over.
    int Interpreta(const QByteArray& zpl, const std::function<void(TDesenhoZpl&)>& entrega);

    // Far more labels than any job holds: the rest of the text is not drawn.
    static constexpr int kMaximoEtiquetas = 100;
    static constexpr int kMaximoAvisos = 200;
    // Far more shapes than any label holds (a label has tens); 200,000 took about 800 MB.
    static constexpr int kMaximoElementos = 10000;
    // The shapes of one label in memory: a full-label bitmap at 24 dots per mm is under 5 MB.
    static constexpr qsizetype kMaximoBytesEtiqueta = 64LL * 1024 * 1024;

  private:
    struct TCampo {
        bool temOrigem = false;
        QPointF origem;
        bool tipografica = false; // ^FT: origin at the baseline / bottom-left
        std::optional<TFonteZpl> fonte;
        char orientacao = 0;   // of ^A; 0 = ^FW's
        char indicadorHex = 0; // ^FH; 0 = no escapes
        std::optional<TBlocoZpl> bloco;
        bool reverso = false;
        std::optional<TComandoZpl> simbolo; // ^BC, ^BE, ...
        std::optional<TComandoZpl> grafico; // ^GB, ^GC, ^GD, ^GE, ^GF
        std::optional<QByteArray> dados;
        std::optional<TComandoZpl> dadosDe; // the ^FD, for warnings
        bool ignorado = false;              // a field whose kind is not drawn (an unsupported bar code)
        QByteArray origemTexto;             // "^FO40,580", for naming the field
        int ordemCodigo = -1;               // set when the field closes, for a bar code field
        bool Vazio() const { return !simbolo && !grafico && !dados; }
    };

    void Trata(const TComandoZpl& c);
    void IniciaEtiqueta();
    void TerminaEtiqueta();
    void FechaCampo();
    void CampoTexto(const TCampo& c);
    void CampoSimbolo(const TCampo& c);
    void CampoGrafico(const TCampo& c);
    QByteArray BytesDoCampo(const TCampo& c) const; // ^FH applied
    QString TextoDoCampo(const TCampo& c) const;    // and decoded as ^CI says
    void Adiciona(TElementoZpl e, const TCampo& c);
    QString DescreveCampo(const TCampo& c) const;
    bool EtiquetaCheia(); // no further shape fits in the label (warned once)
    void Aviso(const TComandoZpl& c, const QString& motivo);

    int FPontosPorMm;
    QStringList& FAvisos;
    std::function<void(TDesenhoZpl&)> FEntrega;
    int FEntregues = 0;
    bool FNaEtiqueta = false;
    TDesenhoZpl FAtual;
    qsizetype FBytesAtual = 0;  // what the current label's shapes hold
    bool FCheia = false;        // the current label reached a bound: its further fields are dropped
    int FCodigosNaEtiqueta = 0; // bar code fields closed so far in the current label
    TCampo FCampo;
    // Printer settings (the whole text).
    QPoint FHome;
    int FDeslocamento = 0; // ^LS
    int FLargura = 0, FComprimento = 0;
    bool FInvertida = false;
    int FConjunto = 0; // ^CI
    // Format settings (reset by ^XA).
    TFonteZpl FFontePadrao;
    char FOrientacaoPadrao = 'N';
    TPadraoBarrasZpl FBarras;
    bool FReversoEtiqueta = false;
    bool FCortouAvisos = false;
    bool FCortouEtiquetas = false;
};
