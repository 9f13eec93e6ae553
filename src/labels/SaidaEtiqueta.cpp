/*
 * Sends a label job's output to a printer and records each label with its outcome. A print file is
 * read, stripped of its line breaks and sent to a port as its bytes plus one CR LF; on the GENERIC
 * route it goes as UTF-8 text, and through the CUPS spooler as raw bytes unchanged. Each failure
 * goes through a message relay, and the routine returns a nonzero code. TSaidaEtiqueta wraps these
 * routines: it keeps the last relayed message as the failure reason, and it records the bytes sent
 * only for jobs with a positive automatic-production id. The station's resolution is read lazily
 * and cached for the job.
 */
#include "SaidaEtiqueta.h"

#include "SaidaImpressora.h"
#include "U_EtiquetaZPL.h"

#include <QFile>
#include <QFileInfo>

namespace {

// The station's 8-bit code page (Windows-1252) to text: Latin-1 except 0x80-0x9F. Bytes the code
// page leaves undefined keep their value, as the workstation's conversion does.
QString DeWindows1252(const QByteArray& bytes) {
    // Indexed by the byte minus 0x80, so it covers exactly the 32 bytes from 0x80 to 0x9F.
    static const char16_t faixa80[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                         0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                         0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                         0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    QString r;
    r.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // Every byte outside 0x80-0x9F becomes the code point of the same value, as in Latin-1.
        r.append(QChar(b >= 0x80 && b < 0xA0 ? faixa80[b - 0x80] : char16_t(b)));
    }
    return r;
}

// The spooler's printer of a job sent without a name: the current one, else the default one.
QString ImpressoraAtualOuPadrao() {
    const QString atual = ImpressoraAtual();
    // This name is used only as the destination written to the record; no job is sent to it.
    return atual.isEmpty() ? QStringLiteral("impressora padrão") : atual;
}

} // namespace

QByteArray BytesPortaArquivoImpressao(QByteArray arquivo) {
    // Every CR and LF is removed wherever it appears, then exactly one CR LF is appended; e.g.
    // "A\r\nB\n" becomes "AB\r\n".
    arquivo.replace("\r", "").replace("\n", "");
    return arquivo + QByteArrayLiteral("\r\n");
}

QByteArray BytesEnviadosArquivoImpressao(const QByteArray& arquivo, const QString& porta, bool spooler) {
    // The spooler route keeps the line breaks, because ImprimeArquivoSpoolerCom sends the file's
    // bytes as read.
    if (spooler)
        return arquivo;
    QByteArray texto = arquivo;
    texto.replace("\r", "").replace("\n", "");
    // A file that holds only line breaks sends nothing, and the empty result makes ImprimeArquivo
    // skip the record.
    if (texto.isEmpty())
        return {};
    // Uses the same trimmed, case-insensitive test as ImprimeArquivoPortaCom, so the recorded
    // bytes follow the route actually taken.
    if (porta.trimmed().toUpper() == QLatin1String("GENERIC"))
        return DeWindows1252(texto).toUtf8();
    return BytesPortaArquivoImpressao(texto);
}

int ImprimeArquivoPortaCom(const QString& arquivo, const QString& porta, const TRelayMensagem& relay) {
    bool falhou = false;
    // Every relayed message marks the call as failed, so the result is 1 even when later steps go
    // through.
    auto Mensagem = [&](const QString& t, int f, bool s) {
        falhou = true;
        relay(t, f, s);
    };
    // A missing file returns 1 with no message; ImprimeArquivo then supplies its own reason.
    if (!QFileInfo::exists(arquivo))
        return 1;
    // The print file is written in the station's 8-bit code page (Windows-1252) and goes out in the
    // same code page: its bytes pass unchanged, only the line breaks are dropped.
    QByteArray texto;
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        Mensagem(QStringLiteral("Problemas ao acessar o arquivo de impressão \"") + arquivo +
                     QStringLiteral("\"!"),
                 20, true);
    } else {
        texto = f.readAll();
        // After a read error, whatever was read is still stripped and sent, but the result stays
        // 1.
        if (f.error() != QFileDevice::NoError)
            Mensagem(QStringLiteral("Problemas ao ler o arquivo de impressão \"") + arquivo +
                         QStringLiteral("\"!"),
                     20, true);
        texto.replace("\r", "").replace("\n", "");
    }
    // An empty file, or one of only line breaks, returns 0 without touching the port.
    if (texto.isEmpty())
        return falhou ? 1 : 0;

    if (porta.trimmed().toUpper() == QLatin1String("GENERIC")) {
        // The spooler route takes text and sends it as UTF-8, without a line break.
        if (!EnviaTextoSpoolerVerificado(porta.trimmed(), DeWindows1252(texto)))
            Mensagem(MensagemEtapaImpressora(TEtapaImpressora::Conexao, porta), 20, true);
    } else {
        try {
            // The port route accepts PRN as a name; any EImpressora from open, write or close
            // becomes a relayed message.
            EscreveBytesPorta(BytesPortaArquivoImpressao(texto), porta, true);
        } catch (const EImpressora& e) {
            Mensagem(e.Message(), 20, true);
        }
    }
    return falhou ? 1 : 0;
}

int ImprimeArquivoSpoolerCom(const QString& arquivo, const QString& impressora,
                             const TRelayMensagem& Mensagem) {
    const QString codigoTecnico = QStringLiteral("\r\rCódigo Técnico do Erro => ");
    QFile f(arquivo);
    QByteArray bytes;
    // The comma operator runs readAll only when open succeeded, so the error code comes from
    // whichever step failed.
    if (!f.open(QIODevice::ReadOnly) || (bytes = f.readAll(), f.error() != QFileDevice::NoError)) {
        const int codigo = int(f.error());
        Mensagem(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!") +
                     codigoTecnico + QString::number(codigo),
                 9, true);
        return codigo;
    }
    const TResultadoSpooler r = EnviaRawCups(impressora, bytes, QFileInfo(arquivo).fileName());
    // A failing spooler step that reports code 0 still returns 1, so the caller never mistakes it
    // for success.
    const int codigo = r.codigo != 0 ? r.codigo : 1;
    switch (r.etapa) {
    case TResultadoSpooler::Ok:
        return 0;
    case TResultadoSpooler::SemImpressora:
        Mensagem(QStringLiteral(
                     "Impressora Padrão não localizada !\rCaso não exista impressora Padrão Instale uma ou "
                     "use impressão diretamente para porta da Impressora selecionando por exemplo a porta "
                     "\"LPT1\"!"),
                 9, true);
        break;
    case TResultadoSpooler::CriaTrabalho:
        Mensagem(QStringLiteral("Problemas ao adicionar a impressão na fila de Impressão!") + codigoTecnico +
                     QString::number(codigo),
                 9, true);
        break;
    case TResultadoSpooler::Transfere:
        Mensagem(QStringLiteral("Problemas ao transferir dados da impressão para fila de Impressão!") +
                     codigoTecnico + QString::number(codigo),
                 9, true);
        break;
    case TResultadoSpooler::Conclui:
        Mensagem(QStringLiteral("Problemas ao escalonar impressão na fila de Impressão!") + codigoTecnico +
                     QString::number(codigo),
                 9, true);
        break;
    }
    return codigo;
}

// ---- The job's output --------------------------------------------------------------------------

TSaidaEtiqueta::TSaidaEtiqueta(const TEtiqueta& etiqueta, const QString& banco, TRelayMensagem mensagem)
    : etiqueta(etiqueta), FMensagem(std::move(mensagem)), FRegistro(etiqueta, banco) {}

// The labels' own resolution is used when set, else the station's resolution carried with them;
// each label is recorded, with an empty reason when sent and the failure text otherwise.
void TSaidaEtiqueta::EnviaZPL(const TEtiquetasZPL& etiquetas, double idLayout) const {
    const QString& porta = etiqueta.portaImpressora;
    // The resolution of the template the texts were made from.
    const int pontos = PontosPorMmResolucao(etiquetas.resolucao.isEmpty() ? etiquetas.estacao.resolucao
                                                                           : etiquetas.resolucao);
    const auto registra = [&](const QString& texto, const QString& falha) {
        FRegistro.Registra({BytesTextoImpressora(texto, porta), porta, idLayout, pontos, falha});
    };
    EnviaEtiquetasZPL(
        etiquetas, porta, idLayout, [&](const QString& texto) { registra(texto, QString()); }, registra);
}

int TSaidaEtiqueta::ImprimeArquivoPorta(const QString& arquivo, const QString& porta, double idLayout) const {
    return ImprimeArquivo(arquivo, porta, idLayout, false);
}

int TSaidaEtiqueta::ImprimeArquivoSpooler(const QString& arquivo, const QString& impressora, double idLayout) const {
    return ImprimeArquivo(arquivo, impressora, idLayout, true);
}

int TSaidaEtiqueta::ImprimeArquivo(const QString& arquivo, const QString& destino, double idLayout,
                                   bool spooler) const {
    // The routines read the file themselves; it is read here too, for the record, only when there
    // is one to write.
    QByteArray bytes;
    // The file is read a second time here, independently of the routines; if this read fails, only
    // the record is skipped.
    if (etiqueta.origem.idProducaoAutomatica > 0) {
        QFile f(arquivo);
        if (f.open(QIODevice::ReadOnly))
            bytes = BytesEnviadosArquivoImpressao(f.readAll(), destino, spooler);
    }
    QString falha;
    // The last message relayed becomes the recorded failure reason, while every message still
    // reaches the job's relay.
    const TRelayMensagem relay = [&](const QString& texto, int fonte, bool som) {
        falha = texto;
        FMensagem(texto, fonte, som);
    };
    const int r = spooler ? ImprimeArquivoSpoolerCom(arquivo, destino, relay)
                          : ImprimeArquivoPortaCom(arquivo, destino, relay);
    if (r != 0 && falha.isEmpty())
        falha = QStringLiteral("Arquivo de impressão não enviado (código %1).").arg(r);
    if (!bytes.isEmpty())
        FRegistro.Registra({bytes, !spooler || !destino.isEmpty() ? destino : ImpressoraAtualOuPadrao(), idLayout,
                            PontosPorMmEstacao(), r == 0 ? QString() : falha});
    return r;
}

void TSaidaEtiqueta::RegistraTexto(const QString& texto, double idLayout, const QString& falha) const {
    // This is the same gate as in ImprimeArquivo: only jobs with automatic production are
    // recorded.
    if (etiqueta.origem.idProducaoAutomatica <= 0)
        return;
    const QString& porta = etiqueta.portaImpressora;
    FRegistro.Registra({BytesTextoImpressora(texto, porta), porta, idLayout, PontosPorMmEstacao(), falha});
}

int TSaidaEtiqueta::PontosPorMmEstacao() const {
    // The value is cached in the mutable field; a failed read caches 0, so later labels neither
    // retry nor throw.
    if (FPontosPorMm < 0) {
        try {
            FPontosPorMm = PontosPorMmResolucao(LeImpressoraEstacao().resolucao);
        } catch (const std::exception&) {
            FPontosPorMm = 0; // not known: the record keeps the label without it
        }
    }
    return FPontosPorMm;
}
