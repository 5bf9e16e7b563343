/*
 * Turns a libcurl failure into a short Portuguese sentence for the user and a fuller warning for
 * the log. A caller can take the place from a parsed URL and pass it on with the result code; the
 * code is looked up in a fixed table, and the place is appended when there is one. libcurl's own
 * text goes only to the log.
 */
#include "common/transfer.h"

#include "common/log.h"
#include "common/net.h"

std::string url_where(CURLU* u) {
  std::string host = url_part(u, CURLUPART_HOST);
  // The empty result fits the `where` of transfer_failure_text, which then leaves out " em ".
  if (host.empty()) return {};
  std::string port = url_part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  return port.empty() ? host : host + ":" + port;
}

namespace {

// Empty for a code without words of its own; the caller then supplies a general phrase.
std::string_view transfer_words(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_CONNECT:
      return "nenhum servidor aceitou a conexão";
    case CURLE_OPERATION_TIMEDOUT:
      return "o tempo de espera acabou";
    case CURLE_COULDNT_RESOLVE_HOST:
      return "o nome do servidor não foi encontrado";
    case CURLE_COULDNT_RESOLVE_PROXY:
      return "o nome do proxy não foi encontrado";
    case CURLE_PEER_FAILED_VERIFICATION:
      return "o certificado do servidor não foi aceito";
    // These codes share one sentence because the user sees the same outcome; the log line still
    // carries libcurl's detail.
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_USE_SSL_FAILED:
      return "a conexão segura não se estabeleceu";
    case CURLE_SEND_ERROR:
      return "a conexão caiu durante o envio";
    case CURLE_RECV_ERROR:
      return "a conexão caiu durante a resposta";
    case CURLE_GOT_NOTHING:
      return "o servidor fechou a conexão sem responder";
    case CURLE_PARTIAL_FILE:
      return "a resposta chegou pela metade";
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_HTTP2:
    case CURLE_HTTP2_STREAM:
      return "o servidor respondeu fora do protocolo";
    case CURLE_UNSUPPORTED_PROTOCOL:
      return "o endereço usa um protocolo não permitido";
    case CURLE_URL_MALFORMAT:
      return "o endereço é inválido";
    case CURLE_TOO_MANY_REDIRECTS:
      return "redirecionamentos demais";
    case CURLE_OUT_OF_MEMORY:
      return "faltou memória";
    // libcurl returns these codes when a callback of the program stops the transfer, among other
    // causes.
    case CURLE_WRITE_ERROR:
    case CURLE_ABORTED_BY_CALLBACK:
      return "a transferência foi interrompida";
    case CURLE_FILESIZE_EXCEEDED:
      return "a resposta passa do tamanho permitido";
    case CURLE_FAILED_INIT:
      return "não deu para preparar a conexão";
    default:
      return {};
  }
}

}  // namespace

std::string transfer_failure_text(CURLcode code, std::string_view where, std::string_view detail,
                                  const std::string& target) {
  std::string words(transfer_words(code));
  // The number keeps unlisted codes apart: 67 reads "falha de rede (código 67)".
  if (words.empty()) words = "falha de rede (código " + std::to_string(static_cast<int>(code)) + ")";
  if (!where.empty()) words += " em " + std::string(where);
  // Copied into a string of its own so that trailing newlines and blanks can be trimmed before
  // logging.
  std::string said(detail.empty() ? std::string_view(curl_easy_strerror(code)) : detail);
  while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
  logger(target)->warn("{} — {}", words, said);
  return words;
}
