// CSV and JSON Lines.
#include "kobexport/textout.h"

#include "kobexport/rows.h"
#include "kobexport/walk.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/process.h"

namespace textout {

namespace {

// Output is built in pieces of this size before it is handed on.
constexpr std::size_t PIECE = 256 * 1024;

struct SINK {
    bool json = false;
    bool to_file = false;
    files::TextOut file;
    std::string buffer;
    // The part of every row that belongs to the disk: partition, group and
    // disk columns, built once per disk.
    std::string group_part;
    std::string disk_part;
    std::string partition_text;
    KOBDISKS_TYP disk;

    void HAND_ON() {
        if (to_file) {
            files::write(file, buffer);
        } else {
            console::write_bytes(buffer);
        }
        buffer.clear();
    }

    void PARTITION(int p, const std::string&) { partition_text = std::to_string(p); }
    void OPENING(int) {}
    void PARTITIONEND(int) {}

    void GROUP(int, std::int32_t, const GROUPVIEW& g) {
        group_part.clear();
        if (json) {
            group_part += "{\"partition\":" + partition_text + ",\"group_short\":";
            rows::APPENDJSON(group_part, g.KURZNAME());
            group_part += ",\"group_name\":";
            rows::APPENDJSON(group_part, g.NAME());
        } else {
            group_part += partition_text + ",";
            rows::APPENDCSV(group_part, g.KURZNAME());
            group_part += ",";
            rows::APPENDCSV(group_part, g.NAME());
        }
    }

    void DISK(int, std::int32_t, const DISKVIEW& view, std::int32_t) {
        // Once per disk: the whole record, for its date.
        kobformat::decode(view.rec, disk);
        const KOBDISKS_TYP& d = disk;
        disk_part = group_part;
        if (json) {
            disk_part += ",\"disk_id\":";
            rows::APPENDJSON(disk_part, d.ID);
            disk_part += ",\"place\":";
            rows::APPENDJSON(disk_part, d.ABLAGE);
            disk_part += ",\"disk_date\":";
            DATE(disk_part, d.TAG, d.MONAT, d.JAHR);
        } else {
            disk_part += ",";
            rows::APPENDCSV(disk_part, d.ID);
            disk_part += ",";
            rows::APPENDCSV(disk_part, d.ABLAGE);
            disk_part += ",";
            DATE(disk_part, d.TAG, d.MONAT, d.JAHR);
        }
    }

    void DATE(std::string& out, std::int16_t tag, std::int16_t monat, std::int16_t jahr) const {
        if (!json) {
            rows::APPENDDATE(out, tag, monat, jahr);
            return;
        }
        out.push_back('"');
        if (!rows::APPENDDATE(out, tag, monat, jahr)) {
            out.back() = 'n';
            out += "ull";
            return;
        }
        out.push_back('"');
    }

    void FILE(int, std::int32_t, const FILEVIEW& f, std::int32_t) {
        buffer += disk_part;
        if (json) {
            buffer += ",\"name\":";
            rows::APPENDJSON(buffer, f.NAME());
            buffer += ",\"size\":";
            rows::APPENDNUMBER(buffer, f.GROESSE());
            buffer += ",\"date\":";
            DATE(buffer, f.TAG(), f.MONAT(), f.JAHR());
            buffer += ",\"comment\":";
            rows::APPENDJSON(buffer, f.KOMMENTAR());
            buffer += "}\n";
        } else {
            buffer.push_back(',');
            rows::APPENDCSV(buffer, f.NAME());
            buffer.push_back(',');
            rows::APPENDNUMBER(buffer, f.GROESSE());
            buffer.push_back(',');
            DATE(buffer, f.TAG(), f.MONAT(), f.JAHR());
            buffer.push_back(',');
            rows::APPENDCSV(buffer, f.KOMMENTAR());
            buffer += "\r\n";
        }
        if (buffer.size() >= PIECE) {
            HAND_ON();
        }
    }
};

} // namespace

void EXPORT(options::FORMAT format, const std::string& output, unsigned chosen) {
    SINK sink;
    sink.json = format == options::FORMAT::JSONL;
    sink.to_file = !output.empty();
    sink.buffer.reserve(PIECE + 4096);
    if (sink.to_file && files::create_text(sink.file, output, true) != 0) {
        process::fatal_io(101, output);
    }
    if (!sink.json) {
        sink.buffer += "partition,group_short,group_name,disk_id,place,disk_date,name,size,date,"
                       "comment\r\n";
    }
    walk::WALK(chosen, sink);
    walk::CLOSEFILES();
    walk::PROGRESSEND();
    sink.HAND_ON();
    if (sink.to_file) {
        if (files::close_text(sink.file) != 0) {
            process::fatal_io(101, output);
        }
    } else {
        console::flush();
    }
}

} // namespace textout
