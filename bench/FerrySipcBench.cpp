// The file transfer's SIP-C and notice texts: an announcement request built with the
// SIP-C request model and rendered to its wire text, beside building the same text with
// plain string appends; a share announcement's body written with the XML document class,
// beside plain appends with attribute escaping; and an incoming share notice read into its
// record, beside a pugixml parse of the same text reading the same attributes.
#include <pugixml.hpp>

#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>

#include "filetransfer/process/FileBodyXml.h"
#include "filetransfer/sipc/SipcMessage.h"
#include "toolkit/TextConv.h"

namespace {

// Shared by the request benchmarks, which send it as a body, and the notice benchmarks, which
// parse it. The ampersand in the file name is already escaped here, so a reader has an entity to
// decode. ShareRecord holds the same values unescaped, and ShareBody_baseline builds exactly this
// text from them.
const char kBody[] =
    "<events><event type=\"CompleteUpload\"><group uri=\"sip:PG20003@sipc.ombrel.example\" "
    "filename=\"季度报告 &amp; 附件.txt\" fileid=\"sf-20003-000123\" "
    "uploader=\"uid:10001;tel=+8613800000001\" filesize=\"40000\"/></event></events>";

void Request_project(benchmark::State& state) {
  for (auto _ : state) {
    // Built anew in each pass, so the timing covers making the request and its headers as well as
    // rendering them.
    CSipcRequest request("IN", "sipc.ombrel.example");
    request.AddHeader(new CSipcFromHeader("sip:10001@sipc.ombrel.example"));
    request.AddHeader(new CSipcCallIdHeader(42));
    request.AddHeader(new CSipcCSeqHeader("IN"));
    request.AddHeader(new CSipcToHeader("sip:PG20003@sipc.ombrel.example"));
    request.AddHeader(new CSipcEventHeader("PGShareFile"));
    request.SetBody(kBody);
    std::string text = request.Text();
    benchmark::DoNotOptimize(text);
  }
}

void Request_baseline(benchmark::State& state) {
  for (auto _ : state) {
    std::string text;
    // The lines come in the order in which Request_project adds its headers; the length line needs
    // the body and so comes last.
    text += "IN sipc.ombrel.example SIP-C/4.0\r\n";
    text += "F: sip:10001@sipc.ombrel.example\r\n";
    text += "I: " + std::to_string(42) + "\r\n";
    text += std::string("Q: 1 ") + "IN" + "\r\n";
    text += "T: sip:PG20003@sipc.ombrel.example\r\n";
    text += "N: PGShareFile\r\n";
    const std::string body = kBody;
    // The length counts bytes, not characters: the six Chinese characters of the file name add 18
    // in UTF-8. The empty line ends the headers.
    text += "L: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    benchmark::DoNotOptimize(text);
  }
}

// The file name is a full path with a bare ampersand, so a body writer has to cut off the
// directories and escape the rest. Action 2 is the value ShareNotice_baseline gives for
// "CompleteUpload".
KelGroupFileInfo ShareRecord() {
  KelGroupFileInfo info;
  info.action = 2;
  info.uri = L"sip:PG20003@sipc.ombrel.example";
  info.fileName = L"/home/user/docs/季度报告 & 附件.txt";
  info.fileId = L"sf-20003-000123";
  info.uploader = L"uid:10001;tel=+8613800000001";
  info.fileSize = 40000;
  return info;
}

// Appends to out without clearing it, so the caller can build one text piece by piece. Each input
// character is looked at once, so the ampersand of an entity just written is not escaped again. An
// apostrophe passes unchanged, which is enough for values in double quotes.
void Escape(const std::wstring& text, std::wstring* out) {
  for (wchar_t c : text) {
    switch (c) {
      case L'&':
        *out += L"&amp;";
        break;
      case L'<':
        *out += L"&lt;";
        break;
      case L'>':
        *out += L"&gt;";
        break;
      case L'"':
        *out += L"&quot;";
        break;
      default:
        *out += c;
    }
  }
}

void ShareBody_project(benchmark::State& state) {
  const KelGroupFileInfo info = ShareRecord();
  for (auto _ : state) {
    std::string body = WideToUtf8(BuildShareBodyText(ShareBodyKind::kGroup, info).c_str());
    benchmark::DoNotOptimize(body);
  }
}

void ShareBody_baseline(benchmark::State& state) {
  const KelGroupFileInfo info = ShareRecord();
  for (auto _ : state) {
    const std::wstring& path = info.fileName.str();
    std::wstring text = L"<events><event type=\"CompleteUpload\"><group uri=\"";
    Escape(info.uri.str(), &text);
    text += L"\" filename=\"";
    // Keeps what follows the last slash or backslash: here that is at index 15, so the name starts
    // at 16. With no separator, npos + 1 wraps to 0 and the whole text stays.
    Escape(path.substr(path.find_last_of(L"/\\") + 1), &text);
    text += L"\" fileid=\"";
    Escape(info.fileId.str(), &text);
    text += L"\" uploader=\"";
    Escape(info.uploader.str(), &text);
    text += L"\" filesize=\"" + std::to_wstring(static_cast<uint64_t>(info.fileSize)) +
            L"\"/></event></events>";
    std::string body = WideToUtf8(text.c_str());
    benchmark::DoNotOptimize(body);
  }
}

void ShareNotice_project(benchmark::State& state) {
  // Widened once, outside the timing; both notice benchmarks start from wide text.
  const std::wstring body = Utf8ToWide(kBody);
  for (auto _ : state) {
    KelGroupFileInfo info = ParseShareBodyText(ShareBodyKind::kGroup, body);
    benchmark::DoNotOptimize(info);
  }
}

void ShareNotice_baseline(benchmark::State& state) {
  const std::wstring body = Utf8ToWide(kBody);
  for (auto _ : state) {
    // The same text from wide to the parser's UTF-8, the same attributes read back wide.
    const std::string utf8 = WideToUtf8(body.c_str());
    pugi::xml_document document;
    document.load_buffer(utf8.data(), utf8.size());
    // A missing element gives a null node, whose children are null and whose attributes read as
    // empty text, so the chain needs no checks between its steps.
    pugi::xml_node group = document.child("events").child("event").child("group");
    KelGroupFileInfo info;
    // The std::string makes this a comparison of text; two char pointers would compare addresses.
    info.action = std::string(document.child("events").child("event").attribute("type").value()) ==
                          "CompleteUpload"
                      ? 2
                      : 0;
    info.uri = Utf8ToWide(group.attribute("uri").value());
    info.fileId = Utf8ToWide(group.attribute("fileid").value());
    info.fileName = Utf8ToWide(group.attribute("filename").value());
    info.uploader = Utf8ToWide(group.attribute("uploader").value());
    info.fileType = Utf8ToWide(group.attribute("filetype").value());
    // kBody has no filetype attribute, so this default is taken in every pass.
    if (info.fileType.IsEmpty())
      info.fileType = L"1";
    info.fileSize = group.attribute("filesize").as_llong();
    benchmark::DoNotOptimize(info);
  }
}

}  // namespace

// The part before the slash joins a baseline to its project benchmark, so both names of a pair
// must change together.
BENCHMARK(Request_baseline)->Name("SipcRequest/baseline");
BENCHMARK(Request_project)->Name("SipcRequest/project");
BENCHMARK(ShareBody_baseline)->Name("ShareBody/baseline");
BENCHMARK(ShareBody_project)->Name("ShareBody/project");
BENCHMARK(ShareNotice_baseline)->Name("ShareNotice/baseline");
BENCHMARK(ShareNotice_project)->Name("ShareNotice/project");
