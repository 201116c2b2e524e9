/*
 * Parses HTML with Gumbo and collects the text of every script element in document order by
 * walking the tree recursively. A unique_ptr frees the parse tree when script_texts returns.
 */
#include "html_scripts.hpp"

#include <gumbo.h>

#include <memory>
#include <span>

namespace embed {
namespace {

// Frees the tree with the same default options it was parsed with.
struct OutputDeleter {
  void operator()(GumboOutput* output) const { gumbo_destroy_output(&kGumboDefaultOptions, output); }
};

// Only document, element and template nodes have child lists; any other node gets an empty span.
std::span<GumboNode* const> children(const GumboNode& node) {
  const GumboVector* list = nullptr;
  if (node.type == GUMBO_NODE_DOCUMENT) list = &node.v.document.children;
  if (node.type == GUMBO_NODE_ELEMENT || node.type == GUMBO_NODE_TEMPLATE) list = &node.v.element.children;
  if (list == nullptr || list->length == 0) return {};
  // GumboVector stores untyped pointers, so they are read as node pointers here.
  return {reinterpret_cast<GumboNode* const*>(list->data), list->length};
}

std::string text_content(const GumboNode& script) {
  std::string text;
  for (const GumboNode* child : children(script)) {
    // Text, whitespace and CDATA children are joined in order, and any other node type adds
    // nothing.
    if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE || child->type == GUMBO_NODE_CDATA)
      text += child->v.text.text;
  }
  return text;
}

void collect(const GumboNode& node, std::vector<std::string>& texts) {
  // A script is recorded before its children are visited, which keeps document order; the text
  // children are not elements, so nothing is counted twice.
  if (node.type == GUMBO_NODE_ELEMENT && node.v.element.tag == GUMBO_TAG_SCRIPT) texts.push_back(text_content(node));
  for (const GumboNode* child : children(node)) collect(*child, texts);
}

}  // namespace

std::vector<std::string> script_texts(std::string_view html) {
  const std::unique_ptr<GumboOutput, OutputDeleter> output(
      gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size()));
  std::vector<std::string> texts;
  collect(*output->document, texts);
  return texts;
}

}  // namespace embed
