/*
 * Sets up and drives one PLC connection through the dynamically loaded client library. CarregaOPC
 * loads the library, reads the station's tag names, connects and fills FItensOPC with item
 * handles. The read and write methods then work only through those slot handles. Every library
 * call is made under the process-wide MutexOPC. A handle of zero or less in a slot means that item
 * is absent.
 */
#include "ClienteOPC.h"

#include "BibliotecaWTClient.h"
#include "CodigosErro.h"
#include "Excecoes.h"
#include "LeituraEquipamento.h"
#include "Query.h"

#include <QCoreApplication>
#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

#include <algorithm>
#include <cstring>

Q_DECLARE_LOGGING_CATEGORY(lcEngine)

namespace {

// Every call into the PLC client library, from any engine and any thread, goes through this lock:
// the library was written for one caller at a time.
QMutex MutexOPC;

const QString SqlParametrosPLC = QStringLiteral(
    "select plc_comunicacao, plc_tag_server, plc_tag_identificador, plc_tag_read_item1, plc_tag_write_item1\n"
    "  from orvel_pcp.parametro_balanca\n"
    " where codigo_empresa = :codigo_empresa\n"
    "   and estacao = :estacao");

// The single-byte, zero-filled name buffer the library takes (at most 100 characters).
QByteArray BufferNome(const QString& nome) {
    // Cutting to one byte short of the buffer and then zero-filling to full size makes the buffer
    // always end in NUL; characters outside Latin-1 become '?'.
    QByteArray b = nome.toLatin1().left(WTCLIENT_TAMANHO_TEXTO - 1);
    b.resize(WTCLIENT_TAMANHO_TEXTO, '\0');
    return b;
}

} // namespace

TClienteOPC::TClienteOPC() = default;

// Disconnects only when a connection is open, so a client whose set-up failed is destroyed without
// touching the library.
TClienteOPC::~TClienteOPC() {
    if (FConexaoOPC != -1)
        DesconectaOPC();
}

void TClienteOPC::CarregaOPC(const QString& pasta, double codigoEmpresa, const QString& estacao,
                             const TAvisoFalha& falha) {
    // A library failure and a tag-name failure are gathered here and reported as a single
    // ERROR_9994. Set-up then goes on regardless.
    bool falhou = false;
    try {
        FBiblioteca = std::make_unique<BibliotecaWTClient>();
        std::string erro;
        QMutexLocker trava(&MutexOPC);
        const QString origem = pasta.isEmpty() ? QCoreApplication::applicationDirPath() : pasta;
        // When the library fails to load, the connection attempt below finds it not loaded and
        // ERROR_9995 follows as well.
        if (!FBiblioteca->Carrega(origem.toStdString(), erro))
            throw Exception(QString::fromStdString(erro));
    } catch (const Exception& e) {
        qCWarning(lcEngine) << "biblioteca do CLP:" << e.Message();
        falhou = true;
    }
    try {
        TQuery q;
        q.SQL << SqlParametrosPLC;
        q.ParamByName(QStringLiteral("codigo_empresa")).SetAsFloat(codigoEmpresa);
        q.ParamByName(QStringLiteral("estacao")).SetAsString(estacao);
        q.Open();
        if (q.IsEmpty())
            throw Exception(QStringLiteral("Estação sem parâmetros do CLP"));
        FTagServer = q.FieldByName(QStringLiteral("PLC_TAG_SERVER")).AsString();
        FTagIdent = q.FieldByName(QStringLiteral("PLC_TAG_IDENTIFICADOR")).AsString();
        FTagRead = q.FieldByName(QStringLiteral("PLC_TAG_READ_ITEM1")).AsString();
        FTagWrite = q.FieldByName(QStringLiteral("PLC_TAG_WRITE_ITEM1")).AsString();
    } catch (const Exception& e) {
        qCWarning(lcEngine) << "nomes das tags:" << e.Message();
        falhou = true;
    }
    // If the tag names were not read, FTagServer is still empty and the connection is attempted
    // with an empty server name.
    if (falhou)
        falha(TFalha::Biblioteca, ERROR_9994);

    if (!ConectaServidorOPC(FTagServer)) {
        falha(TFalha::Conexao, ERROR_9995);
        return;
    }
    // Each refused item raises its own ERROR_9996, so the callback may run several times in one
    // set-up.
    const auto adiciona = [&](const QString& nome, int slot) {
        AdicionaItemOPC(nome, slot);
        if (FItensOPC[slot] <= 0)
            falha(TFalha::Item, ERROR_9996);
    };
    // The handshake and identifier items are added before the base name is checked, so they exist
    // even when the data items cannot be built.
    adiciona(FTagWrite, 98);
    adiciona(FTagIdent, 99);
    if (FTagRead.trimmed().isEmpty()) {
        // Without a base name there is no name to build the 32 data items from.
        falha(TFalha::NomeLeitura, ERROR_9993);
        return;
    }
    // The loop runs n from 0 to 31 inclusive, giving 32 items named like "Base[0]" through
    // "Base[31]" in slots 0 to 31.
    for (int n = 0; n <= QtdeTagLeitura; ++n)
        adiciona(FTagRead + QLatin1Char('[') + QString::number(n) + QLatin1Char(']'), n);
}

bool TClienteOPC::ConectaServidorOPC(const QString& servidor) {
    QMutexLocker trava(&MutexOPC);
    if (!FBiblioteca || !FBiblioteca->Carregada()) {
        FConexaoOPC = -1;
        return false;
    }
    const QByteArray nome = servidor.toLatin1().left(WTCLIENT_TAMANHO_TEXTO);
    FConexaoOPC = FBiblioteca->ConnectOPC("", nome.constData(), -1);
    // A return of -1 from the library means no connection; FConexaoOPC then keeps -1, which every
    // other method tests.
    if (FConexaoOPC == -1)
        return false;
    std::int32_t taxa = 0;
    float bandaMorta = 0.0f;
    FGrupoOPC = FBiblioteca->AddOPCGroup(FConexaoOPC, "", &taxa, &bandaMorta);
    const std::int32_t total = FBiblioteca->NumberOfOPCItems(FConexaoOPC);
    char nomeItem[WTCLIENT_TAMANHO_TEXTO];
    for (std::int32_t i = 0; i < std::min<std::int32_t>(total, 100); ++i)
        FBiblioteca->GetOPCItemName(FConexaoOPC, i, nomeItem, sizeof nomeItem);
    return true;
}

void TClienteOPC::AdicionaItemOPC(const QString& nomeItem, int slot) {
    QMutexLocker trava(&MutexOPC);
    // The slot is reset before anything else, so a failed add never leaves an old handle behind.
    FItensOPC[slot] = -1;
    if (!FBiblioteca || !FBiblioteca->Carregada() || FConexaoOPC == -1)
        return;
    // This counts attempts made while connected, whether or not the server accepts the item.
    ++FQuantidadeItensOPC;
    const QByteArray nome = BufferNome(nomeItem);
    FItensOPC[slot] = FBiblioteca->AddOPCItem(FConexaoOPC, FGrupoOPC, nome.constData());
}

void TClienteOPC::EscreveItemOPC(int slot, const QString& valor) {
    QMutexLocker trava(&MutexOPC);
    if (!FBiblioteca || !FBiblioteca->Carregada() || FConexaoOPC == -1 || FItensOPC[slot] <= 0)
        return;
    // The value is zero-initialised, so the copied text of at most one byte less than the buffer
    // stays NUL-terminated.
    TVarianteOPC v{};
    const QByteArray t = valor.toLatin1().left(WTCLIENT_TAMANHO_TEXTO - 1);
    std::memcpy(v.texto, t.constData(), size_t(t.size()));
    FBiblioteca->WriteOPCItem(FConexaoOPC, FGrupoOPC, FItensOPC[slot], &v, 0);
}

bool TClienteOPC::LeItemOPC(int slot, QString& valor) {
    QMutexLocker trava(&MutexOPC);
    valor.clear();
    if (!FBiblioteca || !FBiblioteca->Carregada() || FConexaoOPC == -1 || FItensOPC[slot] <= 0)
        return false;
    TVarianteOPC v{};
    TFileTimeOPC horario{};
    std::int32_t qualidade = 0;
    const std::int32_t r = FBiblioteca->ReadOPCItem(FConexaoOPC, FGrupoOPC, FItensOPC[slot], &v, &horario, &qualidade);
    double data = 0;
    FBiblioteca->ConvertFileTimeToVBDate(&horario, &data);
    // On failure `valor` stays empty, because it was cleared on entry.
    if (r != WTCLIENT_OK)
        return false;
    // strnlen is bounded by the buffer, so a reply without a terminator is read only up to the
    // buffer's end.
    valor = QString::fromLatin1(v.texto, qsizetype(strnlen(v.texto, sizeof v.texto)));
    return true;
}

std::optional<QString> TClienteOPC::LeDadosPLC() {
    QStringList valores;
    // The first slot holding "0" is kept in the list and ends the reading. For example "12", "34",
    // "0" gives three values. A failed read in any slot discards the whole reading.
    for (int n = 0; n <= QtdeTagLeitura; ++n) {
        QString t;
        if (!LeItemOPC(n, t))
            return std::nullopt;
        valores << t;
        if (t.trimmed() == QLatin1String("0"))
            break; // the rest of the slots is padding
    }
    return TextoDosCodigos(valores);
}

void TClienteOPC::DesconectaOPC() {
    QMutexLocker trava(&MutexOPC);
    if (FConexaoOPC == -1 || !FBiblioteca || !FBiblioteca->Carregada())
        return;
    // Only positive handles are released and each is reset to -1; the group goes next, then the
    // connection.
    for (std::int32_t& item : FItensOPC)
        if (item > 0) {
            FBiblioteca->RemoveOPCItem(FConexaoOPC, FGrupoOPC, item);
            item = -1;
        }
    FBiblioteca->RemoveOPCGroup(FConexaoOPC, FGrupoOPC);
    FBiblioteca->DisconnectOPC(FConexaoOPC);
    FQuantidadeItensOPC = 0;
    FConexaoOPC = -1;
}
