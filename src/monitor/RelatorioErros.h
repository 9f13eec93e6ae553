#pragma once
// ppRListError: the table of the station's error codes, one row per code of Q_ListError with its
// description and two examples of what the equipment sends, on Letter paper. Line staff look up a
// code the grid shows.
//
// Owner: the station window (with Q_ListError and the logo). Thread: the user-interface thread.

#include "Relatorio.h"

#include <QDateTime>
#include <QImage>
#include <QList>
#include <QString>

class TQuery;

// A picture of a report. The loaded mark lives on the picture, so whoever fills it can do it once
// for the life of the report.
struct TppImage {
    bool Visible = true;
    bool Carregado = false;
    QImage Imagem; // empty: the area stays blank
};

class TRelatorioListaErros : public TRelatorio {
  public:
    // The report reads the rows of `dados` (Q_ListError, opened by the owner) when it is generated.
    explicit TRelatorioListaErros(TQuery& dados);

    TppImage ppImage2; // the company's logo in the header

    struct TLinha {
        QString CODIGO, DESCRICAO, LABEL1, LABEL2;
        double Altura = 0; // of the detail band, mm
    };
    // The rows of the last generation, and the rows of each page (1-based).
    const QList<TLinha>& Linhas() const { return FLinhas; }
    QList<TLinha> LinhasDaPagina(int pagina) const;

    QSizeF TamanhoPapel() const override;
    void DesenhaPagina(QPainter& p, int pagina) override;

  protected:
    int Pagina() override;

  private:
    void DesenhaCabecalho(QPainter& p, double topo) const;
    double DesenhaDetalhe(QPainter& p, double topo, const TLinha& linha) const;
    void DesenhaRodape(QPainter& p, double topo, int pagina) const;
    double AlturaDetalhe(const TLinha& linha) const;

    TQuery& FDados;
    QList<TLinha> FLinhas;
    QList<int> FInicioPagina; // index of each page's first row
    QDateTime FImpressao;     // print date and time of the generation
};
