#include "common/net.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <initializer_list>

#include "common/log.h"

std::string url_part(CURLU* u, CURLUPart part, unsigned flags) {
  char* out = nullptr;
  if (curl_url_get(u, part, &out, flags) != CURLUE_OK || !out) return {};
  std::string s(out);
  curl_free(out);
  return s;
}

bool loopback_literal(std::string host) {
  if (host.size() > 2 && host.front() == '[' && host.back() == ']') {
    host = host.substr(1, host.size() - 2);
    in6_addr a6{};
    return inet_pton(AF_INET6, host.c_str(), &a6) == 1 && IN6_IS_ADDR_LOOPBACK(&a6);
  }
  in_addr a4{};
  return inet_pton(AF_INET, host.c_str(), &a4) == 1 && (ntohl(a4.s_addr) >> 24) == 127;
}

std::string IpAddress::text() const {
  char buf[INET6_ADDRSTRLEN] = {};
  inet_ntop(v6 ? AF_INET6 : AF_INET, bytes.data(), buf, sizeof buf);
  return buf;
}

std::optional<IpAddress> ip_parse(std::string_view text) {
  std::string s(text);
  IpAddress ip;
  if (inet_pton(AF_INET, s.c_str(), ip.bytes.data()) == 1) return ip;
  ip.v6 = true;
  if (inet_pton(AF_INET6, s.c_str(), ip.bytes.data()) == 1) return ip;
  return std::nullopt;
}

namespace {

// Whether the first `bits` bits of `a` equal those of `prefix`.
bool in_block(const uint8_t* a, std::initializer_list<uint8_t> prefix, unsigned bits) {
  unsigned i = 0;
  for (uint8_t p : prefix) {
    if (bits == 0) break;
    unsigned take = bits >= 8 ? 8 : bits;
    uint8_t mask = uint8_t(0xff << (8 - take));
    if ((a[i] & mask) != (p & mask)) return false;
    bits -= take;
    ++i;
  }
  return true;
}

bool v4_public(const uint8_t* a) {
  struct Block {
    std::initializer_list<uint8_t> prefix;
    unsigned bits;
  };
  static const Block blocks[] = {
      {{0}, 8},       {{10}, 8},        {{100, 64}, 10}, {{127}, 8},           {{169, 254}, 16},    {{172, 16}, 12},
      {{192, 0}, 16}, {{192, 168}, 16}, {{198, 18}, 15}, {{198, 51, 100}, 24}, {{203, 0, 113}, 24}, {{224}, 4},
      {{240}, 4},
  };
  for (const auto& b : blocks)
    if (in_block(a, b.prefix, b.bits)) return false;
  return true;
}

}  // namespace

bool ip_is_public(const IpAddress& ip) {
  const uint8_t* a = ip.bytes.data();
  if (!ip.v6) return v4_public(a);
  static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::equal(mapped, mapped + 12, a)) return v4_public(a + 12);
  bool zero_head = std::all_of(a, a + 15, [](uint8_t b) { return b == 0; });
  if (zero_head && (a[15] == 0 || a[15] == 1)) return false;  // :: and ::1
  if (in_block(a, {0xfc}, 7) || in_block(a, {0xfe, 0x80}, 9) || in_block(a, {0xff}, 8) ||
      in_block(a, {0x00, 0x64, 0xff, 0x9b}, 32) || in_block(a, {0x20, 0x01, 0x0d, 0xb8}, 32))
    return false;
  return true;
}

std::string url_where(CURLU* u) {
  std::string host = url_part(u, CURLUPART_HOST);
  if (host.empty()) return {};
  std::string port = url_part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
  return port.empty() ? host : host + ":" + port;
}

namespace {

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
  if (words.empty()) words = "falha de rede (código " + std::to_string(static_cast<int>(code)) + ")";
  if (!where.empty()) words += " em " + std::string(where);
  std::string said(detail.empty() ? std::string_view(curl_easy_strerror(code)) : detail);
  while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
  logger(target)->warn("{} — {}", words, said);
  return words;
}
