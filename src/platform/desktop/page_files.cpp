// The page's files, served from the executable under korvex://app/ with the page's
// security headers.
#include "platform/desktop/window_parts.h"

#include <libsoup/soup.h>

namespace korvex::window_parts {

void serve_page_file(WebKitURISchemeRequest* request, gpointer data) {
    auto* w = static_cast<WebWindow*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    std::string path = webkit_uri_scheme_request_get_path(request);
    std::optional<ServedFile> file;
    // Only URIs under the page origin look up a file; any other URI of this scheme gets the 404
    // answer.
    if (std::string_view(uri).starts_with(kPageOrigin)) {
        // The bare origin maps to the page's entry document.
        if (path.empty() || path == "/") path = "/index.html";
        file = w->config.find_file(path);
    }
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // These headers go on the file and on the not-found answer alike.
    soup_message_headers_append(headers, "Content-Security-Policy", w->config.csp.c_str());
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    GInputStream* stream;
    gint64 length;
    if (file) {
        // Once headers are set, the type must be among them too, or scripts are refused.
        const std::string mime(file->mime);
        soup_message_headers_append(headers, "Content-Type", mime.c_str());
        // The stream reads file->bytes in place, with no destroy function, so those bytes must
        // stay valid while WebKit reads the response.
        stream = g_memory_input_stream_new_from_data(
            file->bytes.data(), static_cast<gssize>(file->bytes.size()), nullptr);
        length = static_cast<gint64>(file->bytes.size());
    } else {
        soup_message_headers_append(headers, "Content-Type", "text/plain; charset=utf-8");
        static constexpr char kMissing[] = "não encontrado";
        // sizeof counts the terminating NUL, hence the minus one in both the data and the length.
        stream = g_memory_input_stream_new_from_data(kMissing, sizeof kMissing - 1, nullptr);
        length = sizeof kMissing - 1;
    }
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    // Status and content type are set on the response object as well as in the header list.
    webkit_uri_scheme_response_set_status(response, file ? 200 : 404, nullptr);
    if (file)
        webkit_uri_scheme_response_set_content_type(response, std::string(file->mime).c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
    webkit_uri_scheme_request_finish_with_response(request, response);
    // Drops only this function's own references; the response has already been handed to the
    // request.
    g_object_unref(response);
    g_object_unref(stream);
}

}  // namespace korvex::window_parts
