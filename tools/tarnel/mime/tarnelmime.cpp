// The GMime side of tools/tarnel/mimemessage.h: the only code that links GMime.
#include "tools/tarnel/mimemessage.h"

#include <gmime/gmime.h>

#include <cstdlib>
#include <cstring>

namespace {

GMimeAddressType AddressType(int kind) {
    switch (kind) {
        case kMimeFrom:
            return GMIME_ADDRESS_TYPE_FROM;
        case kMimeTo:
            return GMIME_ADDRESS_TYPE_TO;
        // Every kind other than kMimeFrom and kMimeTo, an out-of-range value included, ends up as
        // Cc.
        default:
            return GMIME_ADDRESS_TYPE_CC;
    }
}

}  // namespace

extern "C" __attribute__((visibility("default"))) char* TarnelMimeMessage(const TMimeLetter* letter,
                                                                          size_t* size) {
    // The static's initialiser runs on the first call only, so GMime is set up once however many
    // letters follow.
    static const bool initialised = [] {
        g_mime_init();
        return true;
    }();
    (void)initialised;
    GMimeMessage* msg = g_mime_message_new(TRUE);
    for (size_t i = 0; i < letter->mailboxCount; ++i) {
        const TMimeMailbox& m = letter->mailboxes[i];
        g_mime_message_add_mailbox(msg, AddressType(m.kind), m.name, m.address);
    }
    g_mime_message_set_subject(msg, letter->subject, "utf-8");
    GDateTime* when = g_date_time_new_from_unix_local(letter->date);
    g_mime_message_set_date(msg, when);
    // The message holds its own reference to the date, so only the local one is dropped here, as
    // with the wrapper, stream and part below.
    g_date_time_unref(when);
    g_mime_message_set_message_id(msg, letter->messageId);
    if (letter->service)
        g_mime_object_set_header(GMIME_OBJECT(msg), "X-Tarnel-Service", letter->service, "utf-8");

    GMimePart* part = g_mime_part_new_with_type("text", "plain");
    g_mime_object_set_content_type_parameter(GMIME_OBJECT(part), "charset", letter->charset);
    GMimeStream* content = g_mime_stream_mem_new_with_buffer(letter->body, letter->bodySize);
    // DEFAULT marks the body as not yet encoded; the transfer encoding set on the part is applied
    // when the message is written.
    GMimeDataWrapper* wrapper =
        g_mime_data_wrapper_new_with_stream(content, GMIME_CONTENT_ENCODING_DEFAULT);
    g_mime_part_set_content(part, wrapper);
    g_object_unref(wrapper);
    g_object_unref(content);
    // This has to follow g_mime_part_set_content: without base64, the best encoding is picked by
    // scanning the content already attached.
    g_mime_part_set_content_encoding(
        part, letter->base64
                  ? GMIME_CONTENT_ENCODING_BASE64
                  : g_mime_part_get_best_content_encoding(part, GMIME_ENCODING_CONSTRAINT_7BIT));
    g_mime_message_set_mime_part(msg, GMIME_OBJECT(part));
    g_object_unref(part);

    GMimeStream* out = g_mime_stream_mem_new();
    g_mime_object_write_to_stream(GMIME_OBJECT(msg), nullptr, out);
    GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out));
    // The bytes belong to the stream and go with it, hence the copy. An empty result still asks
    // for one byte, since malloc(0) may return null, which the caller would take for failure.
    char* text = static_cast<char*>(std::malloc(bytes->len ? bytes->len : 1));
    if (text) {
        std::memcpy(text, bytes->data, bytes->len);
        *size = bytes->len;
    }
    g_object_unref(out);
    g_object_unref(msg);
    return text;
}
