// orvel-diag zpl: renders a label layout of the database with the parameters given on the command
// line, so a technician can try a layout before a line uses it. A ZPL layout's labels go to
// standard output (each followed by a line break); a field-list layout's print file goes there as
// the bytes a port receives of it (the workstation's code page, its lines joined, one CR LF), or
// the one text of text mode followed by CR LF, exactly as they would reach the printer. With --porta the
// label goes to a printer port exactly as the station sends it; with --png a ZPL label is drawn as the
// printer would print it, instead of or as well as being sent. --arquivo draws a ZPL text as it stands,
// without a database. --verifica runs the station's label check on the labels (VerificacaoEtiqueta):
// what each bar code reads, its GS1 fields, and the verdict, exiting 1 when a label fails. A failure
// prints the routine's own message and exits non-zero.

#include "ArquivoImpressao.h"
#include "Database.h"
#include "EtiquetaListaCampos.h"
#include "Excecoes.h"
#include "FormatoModulo.h"
#include "PaginaWindows1252.h"
#include "RenderizadorZpl.h"
#include "Subcomandos.h"
#include "U_EtiquetaZPL.h"
#include "U_GeraEtiquetaProducao.h"
#include "VerificacaoEtiqueta.h"

#include <libpq-fe.h>

#include <QFile>

#include <iterator>
#include <memory>
#include <string>

#include <cstdio>

namespace {

struct FechaPg {
    void operator()(PGconn* c) const { PQfinish(c); }
};

// Messages hold carriage returns where the station's dialog breaks its lines.
QString ParaTerminal(QString mensagem) {
    return mensagem.replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// A field-list layout: its print file or its text, on standard output or through the station's
// own routines to the port. Raises Exception with the routines' messages.
int ListaCampos(const TCabecalhoLayout& cabecalho, double idLayout,
                const QList<QPair<QString, QString>>& valores, const QString& porta, Terminal& terminal) {
    const QString id = FloatToStr(idLayout);
    if (cabecalho.ativo == 0) {
        terminal.erro << "O Layout Informado(" << id << ") encontra-se inativo! Por favor, verifique!\n";
        return csFalha;
    }
    // Names this kind of layout does not bind are left out: a statement that uses one is refused.
    TParametrosEtiquetaList parametros;
    for (const auto& [nome, valor] : valores) {
        TFieldType tipo = TFieldType::ftString;
        if (TipoParametroListaCampos(nome, tipo))
            parametros.Add(nome, valor, tipo);
    }
    bool modoTexto = false;
    const TConteudoListaCampos conteudo =
        GeraConteudoListaCampos(QStringLiteral("Data_Base"), idLayout, cabecalho.sql, parametros, modoTexto);
    if (!conteudo.temLinhas) {
        terminal.erro << ParaTerminal(MensagemSemLinhas(idLayout, conteudo.binds, parametros)) << '\n';
        return csFalha;
    }
    if (modoTexto) {
        if (porta.isEmpty())
            terminal.saida << conteudo.texto << "\r\n";
        else
            EnviaTextoImpressora(conteudo.texto, porta);
        return csSucesso;
    }
    const QByteArray bytes = BytesArquivoImpressao(conteudo.linhas);
    if (porta.isEmpty()) {
        // The bytes the port would receive, in the station's code page: no decoding on the way.
        terminal.saida.flush();
        const QByteArray porta = BytesPortaArquivoImpressao(bytes);
        std::fwrite(porta.constData(), 1, size_t(porta.size()), stdout);
        std::fflush(stdout);
        return csSucesso;
    }
    const PParametrosEtiqueta caixa = parametros.GetParam(QStringLiteral("NUMERO_CAIXA"));
    TArquivoImpressao arquivo;
    arquivo.Cria(caixa ? TextoParametroEtiqueta(*caixa) : QStringLiteral("diag"));
    arquivo.Grava(bytes);
    const int r = ImprimeArquivoPortaCom(arquivo.Caminho(), porta, [&](const QString& texto, int, bool) {
        terminal.erro << ParaTerminal(texto) << '\n';
    });
    return r == 0 ? csSucesso : csFalha;
}

// Draws the labels of `zpl` into PNG files and lists them (png=) with the warnings (aviso=); false
// when nothing could be saved.
bool Desenha(const QByteArray& zpl, int pontosPorMm, const QString& png, Terminal& terminal) {
    TOpcoesDesenhoZpl opcoes;
    opcoes.pontosPorMm = pontosPorMm;
    const TEtiquetasDesenhadas d = TRenderizadorZpl(opcoes).Renderiza(zpl);
    for (const QString& aviso : d.avisos)
        terminal.saida << "aviso=" << aviso << '\n';
    QString erro;
    const QStringList arquivos = TRenderizadorZpl::SalvaPng(d.etiquetas, png, erro);
    for (const QString& arquivo : arquivos)
        terminal.saida << "png=" << arquivo << '\n';
    terminal.saida.flush();
    if (arquivos.isEmpty())
        terminal.erro << "orvel-diag zpl: " << erro << '\n';
    return !arquivos.isEmpty();
}

// The label check asked for on the command line: what registration would have given the box.
struct TPedidoVerificacao {
    bool pedida = false;
    TRegistroVerificado registro;
    QString modelo; // --modelo: the template file, for --arquivo
};

// Runs the check on one text of labels and prints what it read (codigo=, simbologia=, dados=, gs1=
// per bar code) and the verdict (verificacao=, falha=, valor=, detalhe=, texto=, aviso=). False
// when a label fails.
bool Verifica(const QByteArray& zpl, int pontosPorMm, const TRegistroVerificado& registro,
              const QByteArray& modelo, Terminal& terminal) {
    const TResultadoVerificacao r =
        VerificaEtiqueta(zpl, pontosPorMm, registro, TModoVerificacao::Completa, modelo);
    for (const TCodigoLido& c : r.codigos) {
        terminal.saida << "codigo=" << c.campo << '\n' << "simbologia=" << c.simbologia << '\n';
        if (c.lido) {
            QString dados = QString::fromLatin1(c.dados);
            dados.replace(QLatin1Char('\x1d'), QLatin1String("<GS>"));
            terminal.saida << "dados=" << dados << '\n';
        } else {
            terminal.saida << "lido=não\n";
        }
        if (!c.gs1.isEmpty())
            terminal.saida << "gs1=" << c.gs1 << '\n';
    }
    terminal.saida << "verificacao=" << (r.aprovada ? "aprovada" : "reprovada") << '\n';
    if (!r.aprovada)
        terminal.saida << "falha=" << r.verificacao << '\n'
                       << "valor=" << r.valor << '\n'
                       << "detalhe=" << r.detalhe << '\n';
    terminal.saida << "texto=" << r.Texto() << '\n';
    for (const QString& aviso : r.avisos)
        terminal.saida << "aviso=" << aviso << '\n';
    terminal.saida.flush();
    return r.aprovada;
}

bool LeArquivo(const QString& arquivo, QByteArray& conteudo, Terminal& terminal) {
    if (arquivo == QLatin1String("-")) {
        const std::string lido{std::istreambuf_iterator<char>(terminal.entrada),
                               std::istreambuf_iterator<char>()};
        conteudo = QByteArray::fromStdString(lido);
        return true;
    }
    QFile f(arquivo);
    if (!f.open(QIODevice::ReadOnly)) {
        terminal.erro << "orvel-diag zpl: " << arquivo << ": " << f.errorString() << '\n';
        return false;
    }
    conteudo = f.readAll();
    return true;
}

int DesenhaArquivo(const QString& arquivo, const QString& resolucao, const QString& png,
                   const TPedidoVerificacao& verificacao, Terminal& terminal) {
    QByteArray zpl, modelo;
    if (!LeArquivo(arquivo, zpl, terminal) ||
        (!verificacao.modelo.isEmpty() && !LeArquivo(verificacao.modelo, modelo, terminal)))
        return csFalha;
    const int pontosPorMm = TRenderizadorZpl::PontosPorMm(resolucao);
    if (!png.isEmpty() && !Desenha(zpl, pontosPorMm, png, terminal))
        return csFalha;
    if (!verificacao.pedida)
        return csSucesso;
    if (!verificacao.registro.numeroCaixa.isEmpty() && modelo.isEmpty())
        terminal.saida
            << "aviso=sem --modelo não se sabe que código leva o número da caixa: --caixa não conferido\n";
    return Verifica(zpl, pontosPorMm, verificacao.registro, modelo, terminal) ? csSucesso : csFalha;
}

// A registered value of --peso, --producao, --embalagem or --validade; false when it is not one.
bool LeValorRegistrado(const QString& opcao, const QString& valor, TRegistroVerificado& registro) {
    if (opcao == QLatin1String("--peso")) {
        double kg = 0;
        QString texto = valor;
        texto.replace(QLatin1Char('.'), QLatin1Char(','));
        if (!TryStrToFloat(texto, kg))
            return false;
        registro.pesoLiquido = kg;
        return true;
    }
    const QDate data = QDate::fromString(valor, QStringLiteral("dd/MM/yyyy"));
    if (!data.isValid())
        return false;
    if (opcao == QLatin1String("--producao"))
        registro.dataProducao = data;
    else if (opcao == QLatin1String("--embalagem"))
        registro.dataEmbalagem = data;
    else
        registro.dataValidade = data;
    return true;
}

// The labels of a layout checked as the station checks them before printing; with --porta they go
// to the printer only when every one passed, and with --png they are drawn as well.
int VerificaLayout(const TParametrosEtiquetaList& parametros, double idLayout, const QString& resolucao,
                   const QString& porta, const QString& png, const TPedidoVerificacao& verificacao,
                   Terminal& terminal) {
    const TEtiquetasZPL etiquetas = SubstituiEtiquetasZPL(parametros, QString(), idLayout, resolucao);
    const QString usada = resolucao.isEmpty() ? etiquetas.estacao.resolucao : resolucao;
    const int pontosPorMm = TRenderizadorZpl::PontosPorMm(usada);
    if (pontosPorMm == 0) {
        terminal.erro << "orvel-diag zpl: a resolução da estação (" << usada
                      << ") não é 1, 2 nem 3: nada a verificar\n";
        return csFalha;
    }
    bool aprovadas = true;
    QByteArray todas;
    for (qsizetype i = 0; i < etiquetas.textos.size(); ++i) {
        if (etiquetas.textos.size() > 1)
            terminal.saida << "etiqueta=" << i + 1 << '\n';
        // As the port receives it.
        const QByteArray zpl = etiquetas.textos[i].toUtf8() + "\r\n";
        todas += zpl;
        if (!Verifica(zpl, pontosPorMm, verificacao.registro, etiquetas.modelo.toUtf8(), terminal))
            aprovadas = false;
    }
    if (!png.isEmpty() && !Desenha(todas, pontosPorMm, png, terminal))
        return csFalha;
    if (!aprovadas) {
        if (!porta.isEmpty())
            terminal.erro << "orvel-diag zpl: etiqueta reprovada na verificação: nada enviado a " << porta
                          << '\n';
        return csFalha;
    }
    if (!porta.isEmpty())
        EnviaEtiquetasZPL(etiquetas, porta, idLayout);
    return csSucesso;
}

} // namespace

void ajudaZpl(QTextStream& saida) {
    saida
        << "orvel-diag zpl --db CONNINFO --layout ID [--resolucao N] [--empresa N] [--param NOME=VALOR ...]\n"
           "                [--porta PORTA] [--png ARQUIVO.png] [--verifica [REGISTRO]]\n"
           "orvel-diag zpl --arquivo ARQUIVO.zpl [--png ARQUIVO.png] [--verifica [REGISTRO] [--modelo "
           "ARQUIVO]]\n"
           "                [--resolucao N]\n"
           "  REGISTRO: [--peso KG] [--producao DATA] [--embalagem DATA] [--validade DATA] [--caixa NUMERO]\n"
           "  Gera as etiquetas de um layout ZPL (uma por linha do comando SQL do layout) ou o arquivo\n"
           "  de impressão de um layout de lista de campos (os bytes que a porta recebe: Windows-1252,\n"
           "  as linhas juntas e um CR LF no fim; ou o texto único quando um campo é UNICODE), como\n"
           "  chegariam à impressora.\n"
           "  --resolucao 1|2|3   modelo de 203, 300 ou 600 dpi (vazio: o da estação)\n"
           "  --empresa N         empresa da sessão (para a resolução da estação)\n"
           "  --param NOME=VALOR  parâmetro da etiqueta; o tipo vem da tabela de parâmetros\n"
           "                      (ZPL / lista de campos; - = não ligado na lista de campos):\n";
    for (const auto& d : TabelaParametrosEtiqueta())
        saida << "                      " << QString::fromLatin1(d.nome).leftJustified(28) << int(d.tipo)
              << " / " << (d.listaCampos ? QString::number(int(d.tipoListaCampos)) : QStringLiteral("-"))
              << '\n';
    saida
        << "                      (1 texto, 3 inteiro, 6 número com vírgula, 9 data dd/mm/aaaa,\n"
           "                      11 data dd/mm/aaaa [hh:nn])\n"
           "  --porta PORTA       envia à impressora (GENERIC, TSPRN, LPTn, PRN, COMn, host:porta,\n"
           "                      \\\\host\\fila ou um caminho com \"/\")\n"
           "  --png ARQUIVO       desenha as etiquetas de um layout ZPL como a impressora as imprime,\n"
           "                      em vez de as mostrar (com --porta: além de as enviar); várias\n"
           "                      etiquetas vão para nome-1.png, nome-2.png, ...; lista png=ARQUIVO e\n"
           "                      aviso=TEXTO para cada comando que não foi desenhado\n"
           "  --arquivo ARQUIVO   desenha ou verifica um texto ZPL como está (- = entrada padrão), sem\n"
           "                      banco; --resolucao escolhe 8, 12 ou 24 pontos por mm (padrão 1: 203 dpi)\n"
           "  --verifica          confere as etiquetas como a estação antes de imprimir: desenha cada uma\n"
           "                      na resolução da impressora, lê os códigos de barras (zbar, libdmtx),\n"
           "                      confere os limites da etiqueta, os campos GS1 (identificadores,\n"
           "                      tamanhos, dígitos verificadores, datas, FNC1) e, com os valores do\n"
           "                      registro abaixo, a concordância com eles. Lista, por código de barras,\n"
           "                      codigo=CAMPO, simbologia=, dados= (ou lido=não) e gs1= (os campos GS1\n"
           "                      interpretados); depois verificacao=aprovada|reprovada, falha=NOME,\n"
           "                      valor=, detalhe=, texto= e aviso= (etiqueta=N antes de cada etiqueta\n"
           "                      quando o layout gera várias). Sai com 1 quando uma etiqueta é\n"
           "                      reprovada; com --porta, só envia quando todas passam\n"
           "  --peso KG           peso líquido registrado (20,600): confere o (310n)\n"
           "  --producao DATA     data de produção registrada (dd/mm/aaaa): confere o (11)/(13) e\n"
           "                      que a validade venha depois dela\n"
           "  --embalagem DATA    data de embalagem registrada: o (11)/(13) pode trazer esta\n"
           "  --validade DATA     validade registrada: confere o (15)/(17)\n"
           "  --caixa NUMERO      número da caixa registrado: confere o código de barras (ou o campo\n"
           "                      GS1) cujo dado no modelo é exatamente <<NUMERO_CAIXA>>\n"
           "  --modelo ARQUIVO    com --arquivo: o modelo ZPL antes da substituição, que diz onde vai o\n"
           "                      número da caixa (com --layout, o do próprio layout)\n"
           "                      Sem os valores do registro, confere só a leitura, os limites e as\n"
           "                      regras do GS1\n";
}

int executaZpl(const QStringList& argumentos, Terminal& terminal) {
    QString conninfo, resolucao, porta, empresa, png, arquivo;
    double idLayout = 0;
    bool temLayout = false, temRegistro = false;
    TPedidoVerificacao verificacao;
    QList<QPair<QString, QString>> valores; // typed once the layout's kind is known
    for (int i = 0; i < argumentos.size(); ++i) {
        const QString& a = argumentos[i];
        if (a == QLatin1String("--verifica")) {
            verificacao.pedida = true;
            continue;
        }
        const bool temValor = i + 1 < argumentos.size();
        const QString valor = temValor ? argumentos[i + 1] : QString();
        if (!temValor) {
            terminal.erro << "orvel-diag zpl: opção sem valor: " << a << '\n';
            return csUsoIncorreto;
        }
        ++i;
        if (a == QLatin1String("--db")) {
            conninfo = valor;
        } else if (a == QLatin1String("--layout")) {
            temLayout = TryStrToFloat(valor, idLayout);
        } else if (a == QLatin1String("--resolucao")) {
            resolucao = valor;
        } else if (a == QLatin1String("--empresa")) {
            empresa = valor;
        } else if (a == QLatin1String("--porta")) {
            porta = valor;
        } else if (a == QLatin1String("--png")) {
            png = valor;
        } else if (a == QLatin1String("--arquivo")) {
            arquivo = valor;
        } else if (a == QLatin1String("--modelo")) {
            verificacao.modelo = valor;
        } else if (a == QLatin1String("--caixa")) {
            verificacao.registro.numeroCaixa = valor;
            temRegistro = true;
        } else if (a == QLatin1String("--peso") || a == QLatin1String("--producao") ||
                   a == QLatin1String("--embalagem") || a == QLatin1String("--validade")) {
            if (!LeValorRegistrado(a, valor, verificacao.registro)) {
                terminal.erro << "orvel-diag zpl: valor inválido para " << a << ": " << valor
                              << (a == QLatin1String("--peso") ? " (ex.: 20,600)\n" : " (dd/mm/aaaa)\n");
                return csUsoIncorreto;
            }
            temRegistro = true;
        } else if (a == QLatin1String("--param")) {
            const qsizetype igual = valor.indexOf(QLatin1Char('='));
            if (igual <= 0) {
                terminal.erro << "orvel-diag zpl: parâmetro sem NOME=VALOR: " << valor << '\n';
                return csUsoIncorreto;
            }
            valores.append({valor.left(igual), valor.mid(igual + 1)});
        } else {
            terminal.erro << "orvel-diag zpl: opção desconhecida: " << a << '\n';
            return csUsoIncorreto;
        }
    }
    if ((temRegistro || !verificacao.modelo.isEmpty()) && !verificacao.pedida) {
        terminal.erro << "orvel-diag zpl: --peso, --producao, --embalagem, --validade, --caixa e --modelo "
                         "pedem --verifica\n";
        return csUsoIncorreto;
    }
    const bool desenha = !png.isEmpty() || verificacao.pedida;
    if (!resolucao.isEmpty() && desenha && TRenderizadorZpl::PontosPorMm(resolucao) == 0) {
        terminal.erro << "orvel-diag zpl: --resolucao deve ser 1, 2 ou 3 para desenhar\n";
        return csUsoIncorreto;
    }
    if (!arquivo.isEmpty()) {
        if (!desenha || temLayout || !porta.isEmpty()) {
            terminal.erro
                << "orvel-diag zpl: --arquivo pede --png ou --verifica e não aceita --layout nem --porta\n";
            return csUsoIncorreto;
        }
        return DesenhaArquivo(arquivo, resolucao.isEmpty() ? QStringLiteral("1") : resolucao, png,
                              verificacao, terminal);
    }
    if (!verificacao.modelo.isEmpty()) {
        terminal.erro << "orvel-diag zpl: --modelo só com --arquivo (com --layout vale o modelo do layout)\n";
        return csUsoIncorreto;
    }
    if (conninfo.isEmpty() || !temLayout) {
        terminal.erro << "orvel-diag zpl: --db e --layout são obrigatórios (veja orvel-diag zpl --help)\n";
        return csUsoIncorreto;
    }

    // AbreConexaoPg throws when the server refuses the connection: reported, not a crash.
    std::unique_ptr<PGconn, FechaPg> conexao;
    try {
        conexao.reset(AbreConexaoPg(conninfo));
    } catch (const Exception& e) {
        terminal.erro << "orvel-diag zpl: " << e.Message() << '\n';
        return csFalha;
    }
    TDatabase banco(QStringLiteral("Data_Base"));
    banco.SetHandle(conexao.get());
    Databases::Registra(&banco);
    int codigo = csSucesso;
    try {
        if (!empresa.isEmpty()) {
            const QByteArray sql =
                "select pkg_orvel.set_empresa(" + QByteArray::number(StrToInt(empresa)) + ")";
            PQclear(PQexec(conexao.get(), sql.constData()));
        }
        TCabecalhoLayout cabecalho;
        if (LeCabecalhoLayout(QStringLiteral("Data_Base"), idLayout, cabecalho) &&
            cabecalho.novoLayout != 1) {
            if (desenha) {
                terminal.erro << "orvel-diag zpl: --png e --verifica servem só a layouts ZPL; o layout "
                              << FloatToStr(idLayout) << " é de lista de campos\n";
                codigo = csUsoIncorreto;
            } else {
                codigo = ListaCampos(cabecalho, idLayout, valores, porta, terminal);
            }
        } else {
            TParametrosEtiquetaList parametros;
            for (const auto& [nome, valor] : valores)
                parametros.Add(nome, valor, TipoParametroEtiqueta(nome));
            if (verificacao.pedida) {
                codigo = VerificaLayout(parametros, idLayout, resolucao, porta, png, verificacao, terminal);
            } else {
                // Drawing needs the resolution the labels are made for: the station's when none is given.
                const QString usada =
                    resolucao.isEmpty() && !png.isEmpty() ? LeImpressoraEstacao().resolucao : resolucao;
                QByteArray desenhar; // the labels as the printer receives them
                auto guarda = [&](const QString& etiqueta) { desenhar += etiqueta.toUtf8() + "\r\n"; };
                if (!porta.isEmpty())
                    ImprimeEtiquetaZPL(parametros, porta, QString(), idLayout, usada, guarda);
                else if (!png.isEmpty())
                    ProcessaEtiquetasZPL(parametros, QString(), idLayout, usada, guarda);
                else
                    ProcessaEtiquetasZPL(
                        parametros, QString(), idLayout, usada,
                        [&](const QString& etiqueta) { terminal.saida << etiqueta << '\n'; });
                if (!png.isEmpty()) {
                    const int pontosPorMm = TRenderizadorZpl::PontosPorMm(usada);
                    if (pontosPorMm == 0) {
                        terminal.erro << "orvel-diag zpl: a resolução da estação (" << usada
                                      << ") não é 1, 2 nem 3: nada a desenhar\n";
                        codigo = csFalha;
                    } else if (!Desenha(desenhar, pontosPorMm, png, terminal)) {
                        codigo = csFalha;
                    }
                }
            }
        }
    } catch (const Exception& e) {
        terminal.erro << ParaTerminal(e.Message()) << '\n';
        codigo = csFalha;
    }
    terminal.saida.flush();
    Databases::Remove(&banco);
    banco.SetHandle(nullptr);
    return codigo;
}
