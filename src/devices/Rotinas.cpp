/*
 * Reads one station's device parameters from the plant database into a TParametrizacaoPeriferico.
 * From that value it configures and opens the scale's serial port or TCP socket and the reader's
 * serial port, closes any of these devices, and scans for the serial port the scale talks on. Both
 * configuration routines first close the component through FechaPeriferico, which saves a
 * connected serial port's settings to PORT.INI in the temporary folder. A station without a
 * parameter row loads those saved settings back. The TCP client carries its destination and a
 * keep-connected flag as dynamic properties: ConectaSocket sets them, RediscaSocket reads them and
 * FechaPeriferico clears the flag.
 */
#include "Rotinas.h"

#include "ComPort.h"
#include "FormatoModulo.h"
#include "Query.h"
#include "ServicoMensagens.h"
#include "U_RotinaBalanca.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QSerialPort>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// Warnings from failed opens and from settings files that could not be written are logged under
// this category.
Q_DECLARE_LOGGING_CATEGORY(lcPortas)

namespace {

// The select list keeps the order and aliases the station has always used: reports of the plant
// database read it by position. The item value wins over the station value; the model fills three
// sequence settings the item leaves empty.
const char* const SqlParametrizacaoColunas =
    "SELECT /*ROTINASBALANCA*/\n"
    "       COALESCE(PBI.ARMAZENA_BUFFER, P.ARMAZENA_BUFFER) ARMAZENA_BUFFER,\n"
    "       COALESCE(PBI.BITS_DADOS, P.BITS_DADOS) BITS_DADOS,\n"
    "       COALESCE(PBI.BITS_PARADA, P.BITS_PARADA) BITS_PARADA,\n"
    "       COALESCE(PBI.BITS_SEGUNDOS, P.BITS_SEGUNDOS) BITS_SEGUNDOS,\n"
    "       COALESCE(PBI.CARACTER_ESTAB, P.CARACTER_ESTAB) CARACTER_ESTAB,\n"
    "       COALESCE(PBI.CARACTER_ZERADA, P.CARACTER_ZERADA) CARACTER_ZERADA,\n"
    "       COALESCE(PBI.CASAS_DECIMAIS_ARREDONDA_PESO, P.CASAS_DECIMAIS_ARREDONDA_PESO) CASAS_DECIMAIS_ARREDONDA_PESO,\n"
    "       COALESCE(PBI.CONTROLE_FLUXO, P.CONTROLE_FLUXO) CONTROLE_FLUXO,\n"
    "       COALESCE(PBI.FIM_STRING, P.FIM_STRING) FIM_STRING,\n"
    "       COALESCE(PBI.INICIO_STRING, P.INICIO_STRING) INICIO_STRING,\n"
    "       COALESCE(PBI.INTERVALO_PESO, P.INTERVALO_PESO) INTERVALO_PESO,\n"
    "       COALESCE(PBI.MASCARA_STRING_PESO, P.MASCARA_STRING_PESO) MASCARA_STRING_PESO,\n"
    "       COALESCE(PBI.NUMERO_DECIMAIS, P.NUMERO_DECIMAIS) NUMERO_DECIMAIS,\n"
    "       COALESCE(PBI.PARIDADE, P.PARIDADE) PARIDADE,\n"
    "       COALESCE(PBI.PORTA, P.PORTA) PORTA,\n"
    "       COALESCE(PBI.POSICOES_ESTAB, P.POSICOES_ESTAB) POSICOES_ESTAB,\n"
    "       COALESCE(PBI.POSICOES_PESO, P.POSICOES_PESO) POSICOES_PESO,\n"
    "       COALESCE(PBI.QUANTIDADE_VERIFICACAO_PESO, P.QUANTIDADE_VERIFICACAO_PESO) QUANTIDADE_VERIFICACAO_PESO,\n"
    "       COALESCE(PBI.SLEEP, P.SLEEP) SLEEP,\n"
    "       COALESCE(PBI.TAMANHO_STRING, P.TAMANHO_STRING) TAMANHO_STRING,\n"
    "       COALESCE(PBI.UTILIZA_ESTABILIZACAO_BALANCA, P.UTILIZA_ESTABILIZACAO_BALANCA) UTILIZA_ESTABILIZACAO_BALANCA,\n"
    "       COALESCE(PBI.VARIACAO_VERIFICACAO_PESO, P.VARIACAO_VERIFICACAO_PESO) VARIACAO_VERIFICACAO_PESO,\n"
    "       COALESCE(B.NOME_MODELO_BALANCA, P.BALANCA) NOME_MODELO_BALANCA,\n"
    "       COALESCE(B.ROTINA, 'G') ROTINA,\n"
    "       P.UTILIZA_ESTABILIZACAO_BALANCAO, P.PORTA_LEITOR, P.TIPO_LEITOR, P.STRING_INICIO_LEITOR,\n"
    "       P.STRING_FIM_LEITOR, P.BITS_SEGUNDOS_LEITOR, P.BITS_DADOS_LEITOR, P.BITS_PARADA_LEITOR,\n"
    "       P.USA_SPOOL_IMPRESSAO_ETIQUETA, P.TERMINAL_SEM_PORTA_SERIAL, P.PARIDADE_LEITOR,\n"
    "       P.CONTROLE_FLUXO_LEITOR, P.TAMANHO_STRING_LEITOR_PH, P.NUMERO_DECIMAIS_MEDICAO_PH,\n"
    "       P.POSICAO_INICIO_MEDICAO_PH, P.TAMANHO_MEDICAO_PH, P.STRING_FIM_LEITOR_PH,\n"
    "       P.STRING_INICIO_LEITOR_PH, P.CONTROLE_FLUXO_LEITOR_PH, P.BITS_PARADA_LEITOR_PH,\n"
    "       P.PARIDADE_LEITOR_PH, P.BITS_DADOS_LEITOR_PH, P.BITS_SEGUNDOS_LEITOR_PH, P.PORTA_LEITOR_PH,\n"
    "       P.TIPO_LEITOR_PH, P.UTILIZA_RFID, P.UTILIZA_LEITOR_PH, P.EQUIP_CLAS_CONFIRMACAO_AUTO,\n"
    "       P.EQUIP_CLAS_CARC_INI_STR, P.EQUIP_CLAS_CARC_FIM_STR, P.EQUIP_CLAS_UTILIZA, P.EQUIP_CLAS_PORTA,\n"
    "       P.EQUIP_CLAS_BITS_SEGUNDOS, P.EQUIP_CLAS_BITS_DADOS, P.EQUIP_CLAS_PARIDADE,\n"
    "       P.EQUIP_CLAS_BITS_PARADA, P.EQUIP_CLAS_CONTROLE_FLUXO, P.EQUIP_CLAS_INICIO_TOUCINHO,\n"
    "       P.EQUIP_CLAS_TAMANHO_TOUCINHO, P.EQUIP_CLAS_INICIO_LOMBO, P.EQUIP_CLAS_TAMANHO_LOMBO,\n"
    "       P.EQUIP_CLAS_INICIO_PCM, P.EQUIP_CLAS_TAMANHO_PCM,\n"
    "       PBI.COMANDO_LEITURA_BALANCA, PBI.PROTOCOLO_CAPTURA_PESO, P.TROCAR_PROD_BALANCA_ZERADA,\n"
    "       PBI.COMUNICACAO, PBI.id_parametro_balanca_item, PBI.detectar_porta_serial, PBI.IP, PBI.IP_PORTA,\n"
    "       P.PORTA_IMPRESSORA_1, P.PORTA_IMPRESSORA_2, P.TERMINAL_DIF, PBI.ID_PARAMETRO_BALANCA_ITEM,\n"
    "       COALESCE(PBI.TAMANHO_BUFFER, 0) TAMANHO_BUFFER, P.ENVIAR_FEEDBACK_LEITOR_SERIAL,\n"
    "       P.TIPO_LEITOR_2, P.PORTA_LEITOR_2, P.BITS_SEGUNDOS_LEITOR_2, P.BITS_DADOS_LEITOR_2,\n"
    "       P.PARIDADE_LEITOR_2, P.BITS_PARADA_LEITOR_2, P.CONTROLE_FLUXO_LEITOR_2,\n"
    "       P.TAMANHO_STRING_LEITOR_2, P.STRING_INICIO_LEITOR_2, P.STRING_FIM_LEITOR_2,\n"
    "       P.ENV_FEEDBACK_LEITOR_SERIAL_2, P.ATIVA_LEITOR_2, P.ID_PARAMETRO_BALANCA";

// Three sequence settings the item may leave to the scale model.
const char* const SqlParametrizacaoSequencia =
    ",\n"
    "       COALESCE(PBI.FORMA_ENVIO_PESO, B.FORMA_ENVIO_PESO) FORMA_ENVIO_PESO,\n"
    "       COALESCE(PBI.POSICAO_INICIO_SEQ_PESAGEM, B.POSICAO_INICIO_SEQ_PESAGEM) POSICAO_INICIO_SEQ_PESAGEM,\n"
    "       COALESCE(PBI.TAMANHO_SEQ_PESAGEM, B.TAMANHO_SEQ_PESAGEM) TAMANHO_SEQ_PESAGEM";

// Whether the scale item's frames carry no stability to trust. Selected last, after every column the
// reports read by position. A station without items has no scale to say it of (NULL, read as 0).
const char* const SqlParametrizacaoEstabilidade =
    ",\n"
    "       PBI.BALANCA_SEM_ESTABILIDADE";

// Both joins are LEFT, so a station with no items or no model still yields its row, and the
// COALESCEs fall back to its own columns. This piece comes last in the command, so the AND
// conditions that CarregaParametrizacaoPeriferico appends extend this WHERE.
const char* const SqlParametrizacaoOrigem =
    "\n"
    "  FROM ORVEL_PCP.PARAMETRO_BALANCA P\n"
    "  LEFT JOIN ORVEL_PCP.PARAMETRO_BALANCA_ITEM PBI ON P.ID_PARAMETRO_BALANCA = PBI.ID_PARAMETRO_BALANCA\n"
    "  LEFT JOIN ORVEL_PCP.BALANCA B ON PBI.ID_BALANCA = B.ID_BALANCA\n"
    " WHERE P.ESTACAO = :NOME_ESTACAO\n"
    "   AND P.CODIGO_EMPRESA = :CODIGO_EMPRESA";

// Baud rates the scale may use; anything else leaves the port's own rate.
constexpr int BaudBalanca[] = {110,   300,   600,   1200,  2400,   4800,   9600,  14400,
                               19200, 38400, 56000, 57600, 115200, 128000, 256000};
// The readers in the plants speak only these; a scale rate typed into a reader column is ignored.
constexpr int BaudLeitor[] = {2400, 4800, 9600, 14400, 19200, 38400};

template <std::size_t N>
bool contem(const int (&lista)[N], int valor) {
    return std::find(std::begin(lista), std::end(lista), valor) != std::end(lista);
}

// The comparison is exact: only 1 and 1.5 are recognized, and any other value, 0 included, gives
// two stop bits.
TBitsParada bitsParada(double valor) {
    if (valor == 1.0)
        return TBitsParada::bpUm;
    if (valor == 1.5)
        return TBitsParada::bpUmEMeio;
    return TBitsParada::bpDois;
}

template <std::size_t N>
void aplicaConfiguracao(TComPort& porta, const int (&bauds)[N], int baud, int dados, double parada,
                        TParidadePeriferico paridade, TControleFluxo fluxo) {
    // A rate outside the list, such as 0, keeps the rate the port already has. Data bits outside
    // 5-8 on the next line are treated the same way.
    if (contem(bauds, baud))
        porta.setBaudRate(baud);
    if (dados >= 5 && dados <= 8)
        porta.setDataBits(dados);
    // Stop bits, parity and flow control are set unconditionally, even when the rate or the data
    // bits were left alone.
    porta.setStopBits(bitsParada(parada));
    porta.setParity(paridade);
    porta.setFlowControl(fluxo);
}

void avisoDispositivoDesconhecido() {
    MostraAdvertencia(QStringLiteral("Dispositivo desconhecido.\rEntre em contato com o suporte técnico!"));
}

// Lets socket events run for at most `ms`, returning early once `pronto` holds.
template <typename F>
void processaEventosAte(int ms, F pronto) {
    // The deadline is fixed once, so the total wait never exceeds ms however many rounds the loop
    // runs.
    QDeadlineTimer prazo(ms);
    while (!pronto() && !prazo.hasExpired()) {
        QEventLoop laco;
        // Each round runs a nested event loop for 1 to 10 ms, so pronto is rechecked at least
        // every 10 ms; with 4 ms left, the round lasts 4 ms. The max keeps the timer at 1 ms
        // should the remaining time reach 0 after the check. The nested loop delivers every
        // pending event, not only the socket's.
        QTimer::singleShot(std::max<qint64>(1, std::min<qint64>(10, prazo.remainingTime())), &laco, &QEventLoop::quit);
        laco.exec();
    }
}

// Dynamic property names on the client socket: ConectaSocket stores the destination under them,
// RediscaSocket redials from them, and EnderecoSocket reads the port from them before the socket
// is connected.
const char* const PropriedadePorta = "orvelPortaDestino";
const char* const PropriedadeHost = "orvelHostDestino";
// Set while the program wants the client socket connected: from ConectaSocket to FechaPeriferico.
const char* const PropriedadeConectar = "orvelConectar";

} // namespace

// -----------------------------------------------------------------------------------------------
// Station parameters

TParidadePeriferico ParidadeDoTexto(const QString& texto) {
    // Matching is on the upper-cased text, so case does not matter but the accent does: "ímpar"
    // gives ppImpar, while "IMPAR" falls through to ppEspaco.
    const QString t = texto.toUpper();
    if (t == QLatin1String("NENHUM"))
        return ppNenhum;
    if (t == QLatin1String("PAR"))
        return ppPar;
    if (t == QStringLiteral("ÍMPAR"))
        return ppImpar;
    if (t == QLatin1String("MARCA"))
        return ppMarca;
    return ppEspaco; // "ESPAÇO", but also a NULL column and any typing mistake
}

// Uses the same upper-cased matching as ParidadeDoTexto, but an unrecognized or empty text gives
// padrao instead of a fixed value.
TControleFluxo ControleFluxoDoTexto(const QString& texto, TControleFluxo padrao) {
    const QString t = texto.toUpper();
    if (t == QLatin1String("NENHUM"))
        return cfNenhum;
    if (t == QLatin1String("HARDWARE"))
        return cfHardware;
    if (t == QLatin1String("SOFTWARE"))
        return cfSoftware;
    return padrao;
}

// Each integer setting is narrowed to 16 bits, so a value above 32767 wraps. The Prt1 flag is true
// only when protocoloBalancaPrix is exactly 1.
void CopiaConfiguracaoBalancaGenerica(TBalanca& objBalanca, const TParametrizacaoPeriferico& parametro) {
    objBalanca.setPosicaoCaracterEstabilizacao(static_cast<std::int16_t>(parametro.PosicoesInicioEstab));
    objBalanca.setCaracterPesoEstavel(parametro.CaracterEstab);
    objBalanca.setPosicaoInicioPeso(static_cast<std::int16_t>(parametro.PosicoesInicioPeso));
    objBalanca.setTamanhoPeso(static_cast<std::int16_t>(parametro.TamanhoString));
    objBalanca.setCasasDecimaisPeso(static_cast<std::int16_t>(parametro.NumeroDecimais));
    objBalanca.setUtilizaEstabilizacaoBalanca(static_cast<std::int16_t>(parametro.UtilizaEstabilizacaoBalanca));
    objBalanca.setQuantidadeVerificacoesPeso(static_cast<std::int16_t>(parametro.QuantidadeVerificacaoPeso));
    objBalanca.setUtilizaProtocoloPrt1(parametro.protocoloBalancaPrix == 1);
    objBalanca.setTamanhoBuffer(static_cast<std::int16_t>(parametro.TamanhoBuffer));
    objBalanca.setCaracterInicioString(parametro.CaracterInicio);
}

// The pieces are joined in a fixed order: the columns, the optional sequence columns, the
// stability column, then FROM/WHERE. Without the sequence part, FORMA_ENVIO_PESO and the two
// sequence positions are absent from the result.
QString ComandoParametrizacaoPeriferico(bool comSequenciaPesagem) {
    return QString::fromUtf8(SqlParametrizacaoColunas) +
           (comSequenciaPesagem ? QString::fromUtf8(SqlParametrizacaoSequencia) : QString()) +
           QString::fromUtf8(SqlParametrizacaoEstabilidade) + QString::fromUtf8(SqlParametrizacaoOrigem);
}

// Reads one station row for the given company and station name and maps each column, by name, into
// a fresh value. ItemBalanca 0 asks for the default scale item; any other number asks for that
// item.
TParametrizacaoPeriferico CarregaParametrizacaoPeriferico(int CodigoEmpresa, const QString& NomeEstacao, int ItemBalanca) {
    TParametrizacaoPeriferico r;
    TQuery q(QStringLiteral("Data_Base"));
    q.SQL << ComandoParametrizacaoPeriferico(true);
    // With item 0, the row comes from the item marked as default, where a NULL PADRAO counts as
    // default, or from the station row alone when it has no items. The tautology :ITEM_BALANCA =
    // :ITEM_BALANCA keeps the parameter in the SQL, so the binding at ITEM_BALANCA finds it in
    // both branches.
    if (ItemBalanca != 0)
        q.SQL << QStringLiteral("   AND PBI.ID_PARAMETRO_BALANCA_ITEM = :ITEM_BALANCA");
    else
        q.SQL << QStringLiteral("   AND COALESCE(PBI.PADRAO,1) = 1 AND :ITEM_BALANCA = :ITEM_BALANCA");
    q.ParamByName(QStringLiteral("NOME_ESTACAO")).SetAsString(NomeEstacao);
    q.ParamByName(QStringLiteral("CODIGO_EMPRESA")).SetAsInteger(CodigoEmpresa);
    q.ParamByName(QStringLiteral("ITEM_BALANCA")).SetAsInteger(ItemBalanca);
    q.Open();
    // With no row, the defaults are returned with Parametrizado false, which makes the port
    // routines load PORT.INI instead.
    if (q.IsEmpty())
        return r;

    // Columns are fetched by name, so the select order that the reports depend on does not matter
    // here.
    const auto texto = [&q](const char* c) { return q.FieldByName(QLatin1String(c)).AsString(); };
    const auto maiusculo = [&texto](const char* c) { return texto(c).toUpper(); };
    const auto inteiro = [&q](const char* c) { return q.FieldByName(QLatin1String(c)).AsInteger(); };
    const auto curto = [&inteiro](const char* c) { return static_cast<std::int16_t>(inteiro(c)); };
    const auto real = [&q](const char* c) { return q.FieldByName(QLatin1String(c)).AsFloat(); };
    // Only exactly 1 is true; 0, 2 or any other number is false.
    const auto logico = [&inteiro](const char* c) { return inteiro(c) == 1; };
    const auto paridade = [&texto](const char* c) { return ParidadeDoTexto(texto(c)); };
    const auto fluxo = [&texto](const char* c) { return ControleFluxoDoTexto(texto(c)); };

    r.ArmazenaBuffer = logico("ARMAZENA_BUFFER");
    // The model name, routine code and port name are upper-cased, so the "G" routine test and the
    // comparison with a detected "COMn" name do not depend on how the row was typed.
    r.Balanca = maiusculo("NOME_MODELO_BALANCA");
    r.TipoRotinaBalanca = maiusculo("ROTINA");
    r.PortaComunicacao = maiusculo("PORTA");
    r.TempoEspera = inteiro("SLEEP");
    // Only the first character is kept; an empty column stays empty.
    r.CaracterEstab = texto("CARACTER_ESTAB").left(1);
    r.CaracterOsc = texto("CARACTER_ZERADA").left(1);
    r.MascaraStringPeso = texto("MASCARA_STRING_PESO");
    r.UtilizaEstabilizacaoBalanca = inteiro("UTILIZA_ESTABILIZACAO_BALANCA");
    r.UtilizaEstabilizacaoBalancao = inteiro("UTILIZA_ESTABILIZACAO_BALANCAO");
    r.TamanhoBuffer = inteiro("TAMANHO_BUFFER");
    r.TamanhoString = inteiro("TAMANHO_STRING");
    r.NumeroDecimais = inteiro("NUMERO_DECIMAIS");
    r.CaracterInicio = inteiro("INICIO_STRING");
    r.CaracterFim = inteiro("FIM_STRING");
    r.PosicoesInicioPeso = inteiro("POSICOES_PESO");
    r.PosicoesInicioEstab = inteiro("POSICOES_ESTAB");
    r.QuantidadeVerificacaoPeso = inteiro("QUANTIDADE_VERIFICACAO_PESO");
    r.VariacaoVerificacaoPeso = inteiro("VARIACAO_VERIFICACAO_PESO");
    r.BitsSegundos = inteiro("BITS_SEGUNDOS");
    r.BitsDados = inteiro("BITS_DADOS");
    r.BitsParada = real("BITS_PARADA");
    r.Paridade = paridade("PARIDADE");
    r.ControleFluxo = fluxo("CONTROLE_FLUXO");
    r.IntervaloPeso = inteiro("INTERVALO_PESO");
    r.PortaComunicacaoLeitor = maiusculo("PORTA_LEITOR");
    r.TipoLeitor = texto("TIPO_LEITOR");
    r.StringInicioLeitor = texto("STRING_INICIO_LEITOR");
    r.StringFimLeitor = texto("STRING_FIM_LEITOR");
    r.BitsSegundosLeitor = inteiro("BITS_SEGUNDOS_LEITOR");
    r.BitsDadosLeitor = inteiro("BITS_DADOS_LEITOR");
    r.BitsParadaLeitor = real("BITS_PARADA_LEITOR");
    r.ParidadeLeitor = paridade("PARIDADE_LEITOR");
    r.ControleFluxoLeitor = fluxo("CONTROLE_FLUXO_LEITOR");
    r.EnviarFeedBackLeitorSerial = inteiro("ENVIAR_FEEDBACK_LEITOR_SERIAL");
    r.FormaEnvioPeso = inteiro("FORMA_ENVIO_PESO");
    r.PosicaoInicioIndicadorPesagem = inteiro("POSICAO_INICIO_SEQ_PESAGEM");
    r.TamanhoIndicadorPesagem = inteiro("TAMANHO_SEQ_PESAGEM");
    r.AtivaLeitor2 = inteiro("ATIVA_LEITOR_2");
    r.PortaComunicacaoLeitor2 = maiusculo("PORTA_LEITOR_2");
    r.TipoLeitor2 = texto("TIPO_LEITOR_2");
    r.StringInicioLeitor2 = texto("STRING_INICIO_LEITOR_2");
    r.StringFimLeitor2 = texto("STRING_FIM_LEITOR_2");
    r.BitsSegundosLeitor2 = inteiro("BITS_SEGUNDOS_LEITOR_2");
    r.BitsDadosLeitor2 = inteiro("BITS_DADOS_LEITOR_2");
    r.BitsParadaLeitor2 = real("BITS_PARADA_LEITOR_2");
    r.ParidadeLeitor2 = paridade("PARIDADE_LEITOR_2");
    r.ControleFluxoLeitor2 = fluxo("CONTROLE_FLUXO_LEITOR_2");
    r.EnviarFeedBackLeitorSerial2 = inteiro("ENV_FEEDBACK_LEITOR_SERIAL_2");
    r.PortaComunicacaoLeitorPH = maiusculo("PORTA_LEITOR_PH");
    r.TipoLeitorPH = texto("TIPO_LEITOR_PH");
    r.BitsSegundosLeitorPH = inteiro("BITS_SEGUNDOS_LEITOR_PH");
    r.BitsDadosLeitorPH = inteiro("BITS_DADOS_LEITOR_PH");
    r.BitsParadaLeitorPH = real("BITS_PARADA_LEITOR_PH");
    r.ParidadeLeitorPH = paridade("PARIDADE_LEITOR_PH");
    r.ControleFluxoLeitorPH = fluxo("CONTROLE_FLUXO_LEITOR_PH");
    r.TerminalPossuiLeitorPH = inteiro("UTILIZA_LEITOR_PH");
    r.StringInicioLeitorPH = texto("STRING_INICIO_LEITOR_PH");
    r.StringFimLeitorPH = texto("STRING_FIM_LEITOR_PH");
    r.TamanhoMedicaoPH = inteiro("TAMANHO_MEDICAO_PH");
    r.PosicaoInicioMedicaoPH = inteiro("POSICAO_INICIO_MEDICAO_PH");
    r.NumeroDecimaisMedicaoPH = inteiro("NUMERO_DECIMAIS_MEDICAO_PH");
    r.UsaSpoolImpressaoEtiqueta = logico("USA_SPOOL_IMPRESSAO_ETIQUETA");
    r.TerminalSemPortaSerial = inteiro("TERMINAL_SEM_PORTA_SERIAL");
    r.utilizaRFID = inteiro("UTILIZA_RFID");
    r.EquipClasConfirmacaoAuto = logico("EQUIP_CLAS_CONFIRMACAO_AUTO");
    r.EquipClasCarcIniStr = texto("EQUIP_CLAS_CARC_INI_STR");
    r.EquipClasCarcFimStr = texto("EQUIP_CLAS_CARC_FIM_STR");
    r.EquipClasPortaComunicacao = maiusculo("EQUIP_CLAS_PORTA");
    r.EquipClasBitsSegundos = inteiro("EQUIP_CLAS_BITS_SEGUNDOS");
    r.EquipClasBitsDados = inteiro("EQUIP_CLAS_BITS_DADOS");
    r.EquipClasBitsParada = inteiro("EQUIP_CLAS_BITS_PARADA");
    r.EquipClasParidade = paridade("EQUIP_CLAS_PARIDADE");
    r.EquipClasControleFluxo = fluxo("EQUIP_CLAS_CONTROLE_FLUXO");
    r.PosicaoInicialToucinho = curto("EQUIP_CLAS_INICIO_TOUCINHO");
    r.TamanhoToucinho = curto("EQUIP_CLAS_TAMANHO_TOUCINHO");
    r.PosicaoInicialLombo = curto("EQUIP_CLAS_INICIO_LOMBO");
    r.TamanhoLombo = curto("EQUIP_CLAS_TAMANHO_LOMBO");
    r.PosicaoCarneMagra = curto("EQUIP_CLAS_INICIO_PCM");
    r.TamanhoCarneMagra = curto("EQUIP_CLAS_TAMANHO_PCM");
    r.ComandoLeituraPrix = curto("COMANDO_LEITURA_BALANCA");
    r.protocoloBalancaPrix = curto("PROTOCOLO_CAPTURA_PESO");
    r.trocarProdBalancaZerada = curto("TROCAR_PROD_BALANCA_ZERADA");
    r.protocoloCapturaPeso = curto("PROTOCOLO_CAPTURA_PESO");
    r.portaImpressora1 = texto("PORTA_IMPRESSORA_1");
    r.portaImpressora2 = texto("PORTA_IMPRESSORA_2");
    r.balancaComunicacao = texto("COMUNICACAO");
    r.balancaIP = texto("IP");
    // Ports above 32767 wrap to negative numbers in this 16-bit field; every user of the field
    // reads it back as an unsigned 16-bit number, so the whole range 0-65535 still works.
    r.balancaIpPorta = static_cast<std::int16_t>(static_cast<std::uint16_t>(inteiro("IP_PORTA")));
    r.terminalDIF = curto("TERMINAL_DIF");
    r.detectar_porta_serial = curto("DETECTAR_PORTA_SERIAL");
    // Keys are read as floating-point numbers, matching the float binding GravaPortaSerialBalanca
    // uses to write them back.
    r.id_parametro_balanca_item = real("ID_PARAMETRO_BALANCA_ITEM");
    r.id_parametro_balanca = real("ID_PARAMETRO_BALANCA");
    r.BalancaSemEstabilidade = logico("BALANCA_SEM_ESTABILIDADE");
    // Marks the value as read from the database. The early return on an empty result is the only
    // path that leaves this false.
    r.Parametrizado = true;
    return r;
}

// -----------------------------------------------------------------------------------------------
// Text utilities

QString SomenteNumeros(const QString& texto) {
    // Keeps only the ASCII digits 0-9, in order: "12,5 kg" gives "125", and text without digits
    // gives an empty string.
    QString r;
    r.reserve(texto.size());
    for (const QChar c : texto)
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            r += c;
    return r;
}

// With a decimal comma, "1.234,5" loses its point to become "1234,5" and parses as 1234.5. With a
// decimal point, nothing is removed. Text that TryStrToFloat rejects gives padrao.
double TextoParaReal(const QString& texto, double padrao) {
    double valor = 0;
    QString t = texto;
    // With a decimal comma a point can only be a thousands separator.
    if (FormatoModulo().DecimalSeparator == QLatin1Char(','))
        t.remove(QLatin1Char('.'));
    return TryStrToFloat(t, valor) ? valor : padrao;
}

// Creates the folder on every call and returns it with a trailing separator, so callers append
// "PORT.INI" directly. The result of mkpath is not checked.
QString PastaTemporaria() {
    QString base = QDir::tempPath();
    QString pasta = base.isEmpty() ? QStringLiteral("/tmp/ORVEL/") : QDir(base).filePath(QStringLiteral("TERVALIA")) + QLatin1Char('/');
    QDir().mkpath(pasta);
    return pasta;
}

// -----------------------------------------------------------------------------------------------
// Serial ports

bool PortaSerialExiste(const QString& nomeDispositivo) {
    // A name that the device-path routine cannot resolve, or whose path does not exist, is
    // reported missing without any attempt to open it.
    const QString caminho = TComPort::CaminhoDispositivo(nomeDispositivo);
    if (caminho.isEmpty() || !QFileInfo::exists(caminho))
        return false;
    // QSerialPort opens with the port's lock file and TIOCEXCL: a port another program (or another
    // port object of this station) holds is refused, which is exactly the question asked here.
    QSerialPort p;
    p.setPortName(caminho);
    const bool aberta = p.open(QIODevice::ReadWrite);
    // The port is closed again at once: only the ability to open it is tested, and it is left free
    // for the real port object.
    p.close();
    return aberta;
}

// Writes the settings only for a TComPort; any other component is ignored. A blank folder means
// the station's temporary folder.
void GravaConfiguracaoPorta(QObject* componente, const QString& pasta, const QString& arquivo) {
    try {
        const QString destino = pasta.trimmed().isEmpty() ? PastaTemporaria() : pasta;
        if (auto* porta = qobject_cast<TComPort*>(componente))
            porta->StoreSettings(QDir(destino).filePath(arquivo));
    } catch (const std::exception& e) {
        // A settings file that cannot be written must never stop a station from closing.
        qCWarning(lcPortas) << "configuração da porta não gravada:" << e.what();
    }
}

// Handles the three component kinds by their runtime type; a null or any other kind does nothing.
void FechaPeriferico(QObject* componente) {
    if (!componente)
        return;
    if (auto* porta = qobject_cast<TComPort*>(componente)) {
        // A port that is not connected is closed without saving, so PORT.INI keeps the settings of
        // the last port that was open.
        if (!porta->Connected()) {
            porta->Close(); // a port whose device went away stops waiting for it
            return;
        }
        // The order matters: the settings are saved while the port still holds them, then the
        // buffers are discarded, then the port closes.
        GravaConfiguracaoPorta(porta, QString(), QStringLiteral("PORT.INI"));
        porta->ClearBuffer(true, true);
        porta->Close();
        return;
    }
    if (auto* cliente = qobject_cast<QTcpSocket*>(componente)) {
        // Also between two dials of a lost device: closed by the program, it is not dialled again.
        cliente->setProperty(PropriedadeConectar, false);
        if (cliente->state() == QAbstractSocket::UnconnectedState)
            return;
        // abort drops the connection at once and discards unsent data, rather than waiting for a
        // graceful close.
        cliente->abort();
        return;
    }
    if (auto* servidor = qobject_cast<QTcpServer*>(componente)) {
        if (!servidor->isListening())
            return;
        // Disconnect the clients it accepted as well: they are its children.
        for (auto* s : servidor->findChildren<QTcpSocket*>())
            s->abort();
        servidor->close();
    }
}

// Takes the parameters by value. Returns true only for a serial port that opened. A TCP socket
// always returns false, because its connection is only started here.
bool ConfiguraPortaBalanca(QObject* componente, TParametrizacaoPeriferico parametro) {
    // Makes sure the temporary folder exists before FechaPeriferico saves PORT.INI there and
    // LoadSettings reads from it.
    PastaTemporaria();
    // Closing first means the settings below are applied to a closed port and the previous
    // settings are saved.
    FechaPeriferico(componente);
    if (auto* porta = qobject_cast<TComPort*>(componente)) {
        if (parametro.Parametrizado) {
            porta->setPort(parametro.PortaComunicacao);
            aplicaConfiguracao(*porta, BaudBalanca, parametro.BitsSegundos, parametro.BitsDados, parametro.BitsParada,
                               parametro.Paridade, parametro.ControleFluxo);
        } else {
            porta->LoadSettings(PastaTemporaria() + QStringLiteral("PORT.INI"));
        }
        // The check uses the parameter's port name, not the port object's: a parameter without a
        // port name returns false here, whatever LoadSettings set.
        if (parametro.PortaComunicacao.isEmpty())
            return false;
        // Existence is tested after the settings are applied but before opening. A port that
        // another program holds is refused with a warning.
        if (!PortaSerialExiste(parametro.PortaComunicacao)) {
            MostraAdvertencia(QStringLiteral("Porta de Comunicação parametrizada \"") + parametro.PortaComunicacao +
                              QStringLiteral("\" não existe ou está indisponível."));
            return false;
        }
        try {
            porta->Open();
            porta->ClearBuffer(true, true);
            return true;
        } catch (const std::exception& e) {
            qCWarning(lcPortas) << "balança:" << e.what();
            return false;
        }
    }
    if (auto* cliente = qobject_cast<QTcpSocket*>(componente)) {
        const QString host = parametro.balancaIP;
        // A port stored as -1 comes back here as 65535.
        const quint16 portaIp = static_cast<std::uint16_t>(parametro.balancaIpPorta);
        try {
            // The connection starts asynchronously; VerificaConexaoSocket is the routine that
            // waits for the result.
            ConectaSocket(cliente, host, portaIp);
        } catch (const std::exception& e) {
            MostraAdvertencia(QStringLiteral("Não foi possível abrir a porta de comunicação \"") + host + QLatin1Char(':') +
                              QString::number(portaIp) + QLatin1Char('\r') + QString::fromUtf8(e.what()));
        }
        return false;
    }
    avisoDispositivoDesconhecido();
    return false;
}

// Unlike the scale routine, this one refuses a non-TComPort with a warning and checks that the
// port exists before it applies the parameter settings.
bool ConfiguraPortaLeitor(QObject* componente, TComDataPacket* pacote, TParametrizacaoPeriferico parametro) {
    PastaTemporaria();
    FechaPeriferico(componente);
    auto* porta = qobject_cast<TComPort*>(componente);
    if (!porta) {
        avisoDispositivoDesconhecido();
        return false;
    }
    if (!parametro.Parametrizado) {
        porta->LoadSettings(PastaTemporaria() + QStringLiteral("PORT.INI"));
        // Without a station row, the port name to check is whatever PORT.INI restored.
        parametro.PortaComunicacaoLeitor = porta->Port();
    }
    if (!PortaSerialExiste(parametro.PortaComunicacaoLeitor)) {
        MostraAdvertencia(QStringLiteral("Leitor Serial parametrizado \"") + parametro.PortaComunicacaoLeitor +
                          QStringLiteral("\" não existe ou está indisponível."));
        return false;
    }
    if (parametro.Parametrizado) {
        porta->setPort(parametro.PortaComunicacaoLeitor);
        aplicaConfiguracao(*porta, BaudLeitor, parametro.BitsSegundosLeitor, parametro.BitsDadosLeitor,
                           parametro.BitsParadaLeitor, parametro.ParidadeLeitor, parametro.ControleFluxoLeitor);
    }
    try {
        // The packet is optional. When one is given, it is bound to this port, and its start and
        // stop strings are set before the port opens.
        if (pacote) {
            pacote->setComPort(porta);
            pacote->setStartString(parametro.StringInicioLeitor);
            pacote->setStopString(parametro.StringFimLeitor);
        }
        porta->Open();
        porta->ClearBuffer(true, true);
        return true;
    } catch (const std::exception& e) {
        // Failures in the packet setup or in the open are logged and give false.
        qCWarning(lcPortas) << "leitor:" << e.what();
        return false;
    }
}

// The keep-connected flag is cleared before abort and set again only after the new destination is
// stored. Anything that checks SocketDeveFicarConectado during the abort therefore sees no reason
// to redial the old address.
void ConectaSocket(QTcpSocket* socket, const QString& host, quint16 porta) {
    // Dropping the previous connection is the program's doing, not the loss of a device.
    socket->setProperty(PropriedadeConectar, false);
    socket->abort();
    socket->setProperty(PropriedadePorta, porta);
    socket->setProperty(PropriedadeHost, host);
    socket->setProperty(PropriedadeConectar, true);
    socket->connectToHost(host, porta);
}

// Returns false for a socket that never went through ConectaSocket, since the property is then
// absent.
bool SocketDeveFicarConectado(const QTcpSocket* socket) { return socket->property(PropriedadeConectar).toBool(); }

void RediscaSocket(QTcpSocket* socket) {
    // Redials only when the flag is set and the socket is fully unconnected. A socket that is
    // still looking up the host or connecting is left alone, so repeated calls do not stack
    // attempts.
    if (!SocketDeveFicarConectado(socket) || socket->state() != QAbstractSocket::UnconnectedState)
        return;
    socket->connectToHost(socket->property(PropriedadeHost).toString(), quint16(socket->property(PropriedadePorta).toUInt()));
}

QString EnderecoSocket(const QTcpSocket* socket) {
    // QTcpSocket tells the port it dials only once connected; ConectaSocket notes it beforehand.
    const quint16 porta = socket->peerPort() ? socket->peerPort() : quint16(socket->property(PropriedadePorta).toUInt());
    return socket->peerName() + QLatin1Char(':') + QString::number(porta);
}

// Returns true only if the socket is connected when the wait ends. A connection still in progress
// after 600 ms counts as a failure and shows the warning.
bool VerificaConexaoSocket(QTcpSocket* socket) {
    if (!socket)
        return false;
    const QString endereco = EnderecoSocket(socket);
    // The connection completes through the event loop; 600 ms is what a plant's local network
    // needs. Returning as soon as it connects (or fails) saves the rest of the wait.
    processaEventosAte(600, [socket] {
        const auto s = socket->state();
        // Unconnected also ends the wait early, because a refused or failed connect returns the
        // socket to that state.
        return s == QAbstractSocket::ConnectedState || s == QAbstractSocket::UnconnectedState;
    });
    if (socket->state() == QAbstractSocket::ConnectedState)
        return true;
    MostraAdvertencia(QStringLiteral("Porta de Comunicação parametrizada \"") + endereco + QStringLiteral("\" não existe ou está indisponível."));
    return false;
}

// After a successful open, the port stays open on nomeDispositivo whether or not anything was
// read. An EComPort thrown by close, open or read leaves retorno empty.
void TestaPortaSerial(TComPort* porta, const QString& nomeDispositivo, QString& retorno) {
    retorno.clear();
    try {
        porta->Close();
        porta->setPort(nomeDispositivo);
        porta->Open();
        // 31 waits of at most 4 ms: a scale that talks at all sends within ~124 ms, and a full scan
        // of 21 names stays within about three seconds.
        for (int i = 0; i < 31; ++i) {
            porta->AguardaDados(4);
            // Stops at the first read that returns data; retorno then holds up to 1024 characters
            // of it.
            if (porta->ReadStr(retorno, 1024) > 0)
                break;
        }
    } catch (const EComPort&) {
        retorno.clear();
    }
}

// Runs only when detection is set to exactly 1 and a port is given. The port's current name is
// tried first. Only if it stays silent are COM1 to COM20 tried in turn, stopping at the first that
// sends anything. The port object is left set to the last name tried.
void DetectaPortaBalanca(TParametrizacaoPeriferico parametro, TComPort* porta) {
    if (parametro.detectar_porta_serial != 1 || !porta)
        return;
    QString retorno;
    TestaPortaSerial(porta, porta->Port(), retorno);
    QString encontrada;
    if (retorno.isEmpty()) {
        for (int i = 1; i <= 20 && retorno.isEmpty(); ++i) {
            const QString nome = QStringLiteral("COM%1").arg(i);
            TestaPortaSerial(porta, nome, retorno);
            if (!retorno.isEmpty())
                encontrada = nome;
        }
    }
    // When nothing answered on any port, a warning is shown and nothing is stored.
    if (retorno.isEmpty()) {
        TMensagem m;
        m.Tipo = TTipoMensagem::Advertencia;
        m.Titulo = QStringLiteral("Aviso");
        m.Texto = QStringLiteral("Atenção! Balança não localizada! Verifique se a Balança está ligada e conectada na "
                                 "Estação de Trabalho!!");
        MostraMensagem(m);
        return;
    }
    // Stores only a name found by the scan that differs from the parameter. For example, with the
    // parameter at COM1, a silent current port and COM3 answering, COM3 is written. A current port
    // that answered leaves encontrada empty, so nothing is written.
    if (!encontrada.isEmpty() && encontrada != parametro.PortaComunicacao)
        GravaPortaSerialBalanca(parametro, encontrada);
}

// Blank names are ignored. The item key is bound as a floating-point parameter, the same type it
// was read as.
void GravaPortaSerialBalanca(TParametrizacaoPeriferico parametro, const QString& porta) {
    if (porta.trimmed().isEmpty())
        return;
    TQuery q(QStringLiteral("data_base"));
    q.SQL << QStringLiteral("select pkg_parametro_balanca_item.setar_porta_serial_balanca(:p_id_parametro_balanca_item, :p_porta)");
    q.ParamByName(QStringLiteral("p_id_parametro_balanca_item")).SetAsFloat(parametro.id_parametro_balanca_item.toDouble());
    q.ParamByName(QStringLiteral("p_porta")).SetAsString(porta);
    q.ExecSQL();
}
