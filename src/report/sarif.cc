/*
 * Writes a SARIF log with a single run. The driver lists every catalogue entry as a rule. Each
 * finding becomes a result that points back to its rule by id and by index, and carries its text
 * block as the message, one location and a fingerprint. The fingerprint hashes the finding key
 * rather than the line. path_uri turns the path into a percent-encoded relative URI under
 * %SRCROOT%.
 */
#include "report/sarif.h"

#include <cstdint>

#include "report/check_catalog.h"
#include "report/json_writer.h"
#include "report/text_block.h"

namespace lw {
namespace {

constexpr const char* kSchema =
    "https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/sarif-schema-2.1.0.json";
constexpr const char* kFingerprintKey = "lopwickFindingKey/v1";

// 64-bit FNV-1a: fixed by its definition, so fingerprints agree across builds and machines.
uint64_t fnv1a(std::string_view bytes, uint64_t hash = 0xcbf29ce484222325ull) {
  for (char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ull;
  }
  return hash;
}

void text_object(JsonOut& j, const char* key, std::string_view text) {
  j.key(key);
  j.open('{');
  j.member("text", text);
  j.close('}');
}

void rule(JsonOut& j, const CheckDescription& check) {
  j.element();
  j.open('{');
  j.member("id", to_string(check.id));
  text_object(j, "shortDescription", check.summary);
  text_object(j, "fullDescription", check.description);
  text_object(j, "help", check.help);
  j.key("defaultConfiguration");
  j.open('{');
  j.member("level", "warning");
  j.close('}');
  j.close('}');
}

void driver(JsonOut& j, std::string_view version) {
  j.key("tool");
  j.open('{');
  j.key("driver");
  j.open('{');
  j.member("name", "lopwick");
  j.member("version", version);
  j.key("rules");
  j.open('[');
  // Rules are written in catalogue order, and that is the order rule_index counts against.
  for (const CheckDescription& check : kCheckCatalog) rule(j, check);
  j.close(']');
  j.close('}');
  j.close('}');
}

uint64_t rule_index(const Finding& f) {
  for (uint64_t i = 0; i < std::size(kCheckCatalog); ++i) {
    if (kCheckCatalog[i].id == check_id(f)) return i;
  }
  // Falls back to the first rule when the check is not in the catalogue.
  return 0;
}

void location(JsonOut& j, const Finding& f) {
  j.key("locations");
  j.open('[');
  j.element();
  j.open('{');
  j.key("physicalLocation");
  j.open('{');
  j.key("artifactLocation");
  j.open('{');
  j.member("uri", path_uri(finding_path(f)));
  j.member("uriBaseId", "%SRCROOT%");
  j.close('}');
  j.key("region");
  j.open('{');
  // A line of 0 is raised to 1, since SARIF start lines count from 1.
  j.member("startLine", uint64_t{std::max<uint32_t>(finding_line(f), 1)});
  j.close('}');
  j.close('}');
  j.close('}');
  j.close(']');
}

void result(JsonOut& j, const Finding& f) {
  std::string block = text_block(f);
  // The trailing newline is dropped so the message does not end in an empty line.
  if (!block.empty() && block.back() == '\n') block.pop_back();
  j.element();
  j.open('{');
  j.member("ruleId", to_string(check_id(f)));
  j.member("ruleIndex", rule_index(f));
  j.member("level", "warning");
  text_object(j, "message", block);
  location(j, f);
  j.key("partialFingerprints");
  j.open('{');
  j.member(kFingerprintKey, finding_fingerprint(f));
  j.close('}');
  j.close('}');
}

}  // namespace

std::string finding_fingerprint(const Finding& finding) {
  FindingKey key = finding_key(finding);
  uint64_t hash = fnv1a(to_string(key.check));
  for (const std::string* part : {&key.path, &key.name, &key.param}) {
    // A NUL byte separates the parts, so path "a" with name "bc" hashes differently from path "ab"
    // with name "c".
    hash = fnv1a(std::string_view("\0", 1), hash);
    hash = fnv1a(*part, hash);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Digits are filled from the last one, four bits per step, so the hash is written most
  // significant nibble first and zero-padded to 16 digits.
  for (int i = 15; i >= 0; --i, hash >>= 4) out[i] = kHex[hash & 0xF];
  return out;
}

std::string path_uri(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : path) {
    auto b = static_cast<unsigned char>(c);
    bool unreserved = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
                      b == '.' || b == '_' || b == '~' || b == '/';
    if (unreserved) {
      out += c;
    } else {
      out += '%';
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    }
  }
  return out;
}

std::string render_sarif(const std::vector<Finding>& findings, std::string_view version) {
  std::string out;
  JsonOut j(out);
  j.open('{');
  j.member("$schema", kSchema);
  j.member("version", "2.1.0");
  j.key("runs");
  j.open('[');
  j.element();
  j.open('{');
  driver(j, version);
  j.key("results");
  j.open('[');
  for (const Finding& f : findings) result(j, f);
  j.close(']');
  j.close('}');
  j.close(']');
  j.close('}');
  out += '\n';
  return out;
}

}  // namespace lw
