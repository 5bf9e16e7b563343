/*
 * Turns JSON text into a tree of JsonNode and reads single values out of that tree with strict
 * type checks. The parser drives TreeBuilder through its SAX callbacks, and json_strict_parse
 * hands over the finished root or the error text. The json_read overloads then take one node each:
 * on a mismatch they fill `err`, return false and leave `out` as it was.
 */
#include "common/json_strict.h"

namespace {

using Kind = JsonNode::Kind;

// A callback that returns false stops the parse, so `error` is set before that where there is a
// reason to give.
class TreeBuilder {
 public:
  JsonNode root;
  std::string error;

  bool null() { return put(JsonNode{}) != nullptr; }
  bool boolean(bool v) {
    JsonNode* n = put(JsonNode{});
    n->kind = Kind::boolean;
    n->b = v;
    return true;
  }
  bool number_integer(int64_t v) {
    JsonNode* n = put(JsonNode{});
    // The library hands "-0" here as 0: an integer literal all the same.
    if (v < 0) {
      // The sign picks the field that holds the number: -5 goes to `i` as negative, 5 to `u` as
      // non_negative. Readers must check `kind` before they use either.
      n->kind = Kind::negative;
      n->i = v;
    } else {
      n->kind = Kind::non_negative;
      n->u = static_cast<uint64_t>(v);
    }
    return true;
  }
  bool number_unsigned(uint64_t v) {
    JsonNode* n = put(JsonNode{});
    n->kind = Kind::non_negative;
    n->u = v;
    return true;
  }
  bool number_float(double v, const std::string&) {
    JsonNode* n = put(JsonNode{});
    n->kind = Kind::floating;
    n->d = v;
    return true;
  }
  bool string(std::string& v) {
    JsonNode* n = put(JsonNode{});
    n->kind = Kind::text;
    n->s = std::move(v);
    return true;
  }
  bool binary(Json::binary_t&) { return false; }
  bool start_object(size_t) { return open(Kind::object); }
  bool start_array(size_t) { return open(Kind::array); }
  bool key(std::string& k) {
    key_ = std::move(k);
    return true;
  }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool parse_error(size_t, const std::string&, const nlohmann::detail::exception& e) {
    error = e.what();
    return false;
  }

 private:
  // Containers still open, outermost first. The pointers stay valid because only the innermost
  // container's `items` grows, and an element that growth moves is already closed. The first one
  // points at `root`, so the builder must stay in place during a parse.
  std::vector<JsonNode*> open_;
  // One slot is enough for all depths: a member's value follows its key at once, and put moves the
  // key out before a nested object can bring its own.
  std::string key_;

  // The place of the next value: the root, the next element, or the member named by the last key.
  JsonNode* put(JsonNode n) {
    if (open_.empty()) {
      root = std::move(n);
      return &root;
    }
    JsonNode* parent = open_.back();
    // Key and value are pushed together, so keys[m] always names items[m].
    if (parent->kind == Kind::object) parent->keys.push_back(std::move(key_));
    parent->items.push_back(std::move(n));
    return &parent->items.back();
  }
  bool open(Kind kind) {
    // Checked before the node is added: with 128 containers open, the next one is refused.
    if (open_.size() >= static_cast<size_t>(json_max_depth)) {
      error = "JSON aninhado demais";
      return false;
    }
    JsonNode* n = put(JsonNode{});
    n->kind = kind;
    open_.push_back(n);
    return true;
  }
  bool close() {
    open_.pop_back();
    return true;
  }
};

const char* kind_name(Kind k) {
  switch (k) {
    case Kind::null:
      return "null";
    case Kind::boolean:
      return "boolean";
    case Kind::negative:
    case Kind::non_negative:
      return "integer";
    case Kind::floating:
      return "floating point";
    case Kind::text:
      return "string";
    case Kind::array:
      return "array";
    default:
      return "object";
  }
}

}  // namespace

Result<JsonNode> json_strict_parse(std::string_view text) {
  TreeBuilder tree;
  bool parsed = false;
  try {
    parsed = Json::sax_parse(text, &tree);
  } catch (const std::exception& e) {
    return fail(e.what());
  }
  // The parser reports failure by its result, not by throwing; the catch above is for what escapes
  // it, such as running out of memory.
  if (!parsed) return fail(tree.error.empty() ? "JSON inválido" : tree.error);
  return std::move(tree.root);
}

Json json_node_value(const JsonNode& n) {
  switch (n.kind) {
    case Kind::null:
      return nullptr;
    case Kind::boolean:
      return n.b;
    case Kind::negative:
      return n.i;
    case Kind::non_negative:
      return n.u;
    case Kind::floating:
      return n.d;
    case Kind::text:
      return n.s;
    case Kind::array: {
      Json a = Json::array();
      for (const auto& item : n.items) a.push_back(json_node_value(item));
      return a;
    }
    default: {
      Json o = Json::object();
      // Assignment by key lets the later duplicate win: {"a":1,"a":2} becomes {"a":2}.
      for (size_t m = 0; m < n.keys.size(); ++m) o[n.keys[m]] = json_node_value(n.items[m]);
      return o;
    }
  }
}

// Always false, so a reader can fill `err` and fail in one return statement.
bool json_wrong(std::string& err, const JsonNode& n, std::string_view expected) {
  err = "tipo inválido: " + std::string(kind_name(n.kind)) + ", esperado " + std::string(expected);
  return false;
}

bool json_read(const JsonNode& n, std::string& out, std::string& err) {
  if (n.kind != Kind::text) return json_wrong(err, n, "string");
  out = n.s;
  return true;
}

bool json_read(const JsonNode& n, int64_t& out, std::string& err) {
  if (n.kind == Kind::negative) {
    out = n.i;
    return true;
  }
  // The bound is tested before the cast: 9223372036854775807 fits, 9223372036854775808 goes on to
  // the range error below.
  if (n.kind == Kind::non_negative && n.u <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
    out = static_cast<int64_t>(n.u);
    return true;
  }
  if (n.kind == Kind::non_negative) {
    err = "inteiro fora do intervalo: " + std::to_string(n.u);
    return false;
  }
  // Also reached by 1.0 and 1e3, which arrive as floating even though their values are whole.
  return json_wrong(err, n, "i64");
}

bool json_read(const JsonNode& n, uint64_t& out, std::string& err) {
  if (n.kind == Kind::non_negative) {
    out = n.u;
    return true;
  }
  if (n.kind == Kind::negative) {
    err = "inteiro negativo: " + std::to_string(n.i);
    return false;
  }
  return json_wrong(err, n, "u64");
}

bool json_read(const JsonNode& n, uint32_t& out, std::string& err) {
  // Read at full width first, so 4294967296 is reported as out of range instead of wrapping to 0.
  uint64_t v = 0;
  if (!json_read(n, v, err)) return false;
  if (v > std::numeric_limits<uint32_t>::max()) {
    err = "inteiro fora do intervalo: " + std::to_string(v);
    return false;
  }
  out = static_cast<uint32_t>(v);
  return true;
}

bool json_read(const JsonNode& n, bool& out, std::string& err) {
  if (n.kind != Kind::boolean) return json_wrong(err, n, "a boolean");
  out = n.b;
  return true;
}

bool json_read(const JsonNode& n, Json& out, std::string&) {
  out = json_node_value(n);
  return true;
}
