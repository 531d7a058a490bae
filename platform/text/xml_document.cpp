/*
 * Wraps pugixml behind opaque handles. Parse loads the bytes into a pugi::xml_document owned by
 * Impl, and rejects the input if a second top-level element follows the first. DocumentElement
 * returns an XmlElement holding the raw node pointer, and each XmlElement query rebuilds a
 * pugi::xml_node from that pointer through NodeOf. An element therefore depends on its document's
 * Impl staying alive. Moving an XmlDocument moves only the unique_ptr, so the nodes keep their
 * addresses.
 */
#include "platform/text/xml_document.h"

#include <pugixml.hpp>

namespace plat {

namespace {

// Reverses internal_object(). A null pointer gives pugixml's empty node rather than a crash.
pugi::xml_node NodeOf(void* node) { return pugi::xml_node(static_cast<pugi::xml_node_struct*>(node)); }

bool IsText(const pugi::xml_node& node) {
  // CDATA counts as text, so <a><![CDATA[x]]></a> yields "x" just as <a>x</a> does.
  return node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata;
}

}  // namespace

XmlError::XmlError(const std::string& description, size_t offset)
    : std::runtime_error("Malformed XML at offset " + std::to_string(offset) + ": " + description),
      offset_(offset) {}

std::string XmlElement::Name() const { return NodeOf(node_).name(); }

std::optional<std::string> XmlElement::Attribute(std::string_view name) const {
  // A linear, case-sensitive scan in which the first matching attribute wins. A present but empty
  // attribute gives "", not nullopt.
  for (const pugi::xml_attribute& attribute : NodeOf(node_).attributes())
    if (name == attribute.name()) return std::string(attribute.value());
  return std::nullopt;
}

std::optional<XmlElement> XmlElement::Child(std::string_view name) const {
  // Text, comment and other non-element children are skipped, so only an element of that exact
  // name can match.
  for (const pugi::xml_node& child : NodeOf(node_).children())
    if (child.type() == pugi::node_element && name == child.name())
      return XmlElement(child.internal_object());
  return std::nullopt;
}

std::vector<XmlElement> XmlElement::Children() const {
  std::vector<XmlElement> elements;
  for (const pugi::xml_node& child : NodeOf(node_).children())
    if (child.type() == pugi::node_element) elements.push_back(XmlElement(child.internal_object()));
  return elements;
}

std::optional<std::string> XmlElement::SingleTextValue() const {
  const pugi::xml_node first = NodeOf(node_).first_child();
  // Requires exactly one child of text kind. <a/> has no first child, and <a>x<b/></a> has a
  // sibling after the text, so both give nullopt.
  if (!first || first.next_sibling() || !IsText(first)) return std::nullopt;
  return std::string(first.value());
}

struct XmlDocument::Impl {
  pugi::xml_document document;
};

XmlDocument::XmlDocument(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
XmlDocument::XmlDocument(XmlDocument&&) noexcept = default;
XmlDocument& XmlDocument::operator=(XmlDocument&&) noexcept = default;
XmlDocument::~XmlDocument() = default;

XmlDocument XmlDocument::Parse(std::string_view bytes) {
  auto impl = std::make_unique<Impl>();
  const pugi::xml_parse_result result =
      impl->document.load_buffer(bytes.data(), bytes.size(), pugi::parse_default, pugi::encoding_auto);
  // pugixml's offset is the byte position in the input where parsing failed.
  if (!result) throw XmlError(result.description(), static_cast<size_t>(result.offset));
  // The parser accepts several top-level elements; a document has one.
  const pugi::xml_node root = impl->document.document_element();
  // document_element() is the first element, so any element among its following siblings is a
  // second root. Text and other node kinds there are passed over.
  for (pugi::xml_node node = root.next_sibling(); node; node = node.next_sibling()) {
    if (node.type() != pugi::node_element) continue;
    const ptrdiff_t name_offset = node.offset_debug();  // just past the '<'
    throw XmlError("More than one document element",
                   name_offset > 0 ? static_cast<size_t>(name_offset - 1) : 0);
  }
  return XmlDocument(std::move(impl));
}

XmlElement XmlDocument::DocumentElement() const {
  return XmlElement(impl_->document.document_element().internal_object());
}

}  // namespace plat
