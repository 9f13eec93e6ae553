#pragma once
// The module's banded reports: a report lays its pages out from its data when it is generated, then
// draws any page on any paint device (the preview's page viewer, a printer, a PDF file). Lengths are
// millimetres of paper; a report draws in hundredths of a millimetre (TRelatorio::Unidade) with fonts
// sized in points, so the page looks the same on the screen and on paper.
//
// Thread: the user-interface thread (reports read their window's queries).

#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>

class QPagedPaintDevice;
class QPainter;

class TRelatorio {
  public:
    // Where the report goes when it is printed (the preview always shows it on the screen).
    enum class TDispositivo { Tela, Impressora };

    // Drawing units per millimetre.
    static constexpr double Unidade = 100.0;
    static double Mm(double milimetros) { return milimetros * Unidade; }
    // A font of `pontos` points in drawing units, the same size on every device.
    static QFont Fonte(const QString& familia, double pontos, bool negrito = false);

    virtual ~TRelatorio() = default;

    QString Nome; // what the printer's queue shows
    TDispositivo DeviceType = TDispositivo::Tela;
    // Runs before every generation, for the preview and for each print.
    std::function<void()> BeforePrint;

    // Lays the pages out from the data (BeforePrint first). Throws what reading the data throws.
    void Gera();
    bool Gerado() const { return FPaginas > 0; }
    int QuantidadePaginas() const { return FPaginas; }

    // The paper, in millimetres (portrait).
    virtual QSizeF TamanhoPapel() const = 0;
    // Draws page `pagina` (1-based, generated) on a painter whose unit is TRelatorio::Unidade with
    // the origin at the paper's top-left corner.
    virtual void DesenhaPagina(QPainter& p, int pagina) = 0;

    // Generates the report again and paints every page on the device (a printer, a PDF writer),
    // paper size and orientation set here. Throws when the device cannot be painted on.
    void Imprime(QPagedPaintDevice& dispositivo);

  protected:
    // Lays the pages out; returns how many there are (at least 1).
    virtual int Pagina() = 0;

  private:
    int FPaginas = 0;
};
