#!/usr/bin/env python3
"""Writes toolkit/PinyinTableData.cpp: the GBK syllable-index table and the polyphone
table that the pinyin search keys read.

How to run it (CI does not; the written source is committed):
    apt-get install -y unicode-data      # the Unicode Han database, Unicode licence
    python3 scripts/gen-pinyin.py        # from the repository root

Readings come from the Han database in /usr/share/unicode/Unihan_Readings.txt.bz2
(kMandarin, kXHC1983, kTGHZ2013, kHanyuPinlu, kHanyuPinyin). Every double-byte code of
code page 936 is mapped to Unicode through the C library's iconv ("CP936"), the same
converter the Windows stand-in uses. Readings lose their tones and are mapped onto the
syllable numbering below; a few cells and polyphone entries are fixed by hand (FIXED_*,
USUAL_READINGS), and the cells that must stay empty are cleared last.
"""

import bz2
import ctypes
import ctypes.util
import os
import sys
import unicodedata

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "toolkit", "PinyinTableData.cpp")
UNIHAN = "/usr/share/unicode/Unihan_Readings.txt.bz2"

# The syllable numbering (number n is entry n - 1); toolkit/PinyinTables.cpp holds the
# same list.
SYLLABLES = """
A AI AN ANG AO BA BAI BAN BANG BAO BEI BEN BENG BI BIAN BIAO BIE BIN BING BO
BU CA CAI CAN CANG CAO CE CENG CHA CHAI CHAN CHANG CHAO CHE CHEN CHENG CHI CHONG CHOU CHU
CHUAI CHUAN CHUANG CHUI CHUN CHUO CI CONG COU CU CUAN CUI CUN CUO DA DAI DAN DANG DAO DE
DENG DI DIAN DIAO DIE DING DIU DONG DOU DU DUAN DUI DUN DUO E EN ER FA FAN FANG
FEI FEN FENG FU FOU GA GAI GAN GANG GAO GE JI GEN GENG GONG GOU GU GUA GUAI GUAN
GUANG GUI GUN GUO HA HAI HAN HANG HAO HE HEI HEN HENG HONG HOU HU HUA HUAI HUAN HUANG
HUI HUN HUO JIA JIAN JIANG QIAO JIAO JIE JIN JING JIONG JIU JU JUAN JUE JUN KA KAI KAN
KANG KAO KE KEN KENG KONG KOU KU KUA KUAI KUAN KUANG KUI KUN KUO LA LAI LAN LANG LAO
LE LEI LENG LI LIA LIAN LIANG LIAO LIE LIN LING LIU LONG LOU LU LUAN LUE LUN LUO MA
MAI MAN MANG MAO ME MEI MEN MENG MI MIAN MIAO MIE MIN MING MIU MO MOU MU NA NAI
NAN NANG NAO NE NEI NEN NENG NI NIAN NIANG NIAO NIE NIN NING NIU NONG NU NUAN NUE YAO
NUO O OU PA PAI PAN PANG PAO PEI PEN PENG PI PIAN PIAO PIE PIN PING PO POU PU
QI QIA QIAN QIANG QIE QIN QING QIONG QIU QU QUAN QUE QUN RAN RANG RAO RE REN RENG RI
RONG ROU RU RUAN RUI RUN RUO SA SAI SAN SANG SAO SE SEN SENG SHA SHAI SHAN SHANG SHAO
SHE SHEN SHENG SHI SHOU SHU SHUA SHUAI SHUAN SHUANG SHUI SHUN SHUO SI SONG SOU SU SUAN SUI SUN
SUO TA TAI TAN TANG TAO TE TENG TI TIAN TIAO TIE TING TONG TOU TU TUAN TUI TUN TUO
WA WAI WAN WANG WEI WEN WENG WO WU XI XIA XIAN XIANG XIAO XIE XIN XING XIONG XIU XU
XUAN XUE XUN YA YAN YANG YE YI YIN YING YO YONG YOU YU YUAN YUE YUN ZA ZAI ZAN
ZANG ZAO ZE ZEI ZEN ZENG ZHA ZHAI ZHAN ZHANG ZHAO ZHE ZHEN ZHENG ZHI ZHONG ZHOU ZHU ZHUA ZHUAI
ZHUAN ZHUANG ZHUI ZHUN ZHUO ZI ZONG ZOU ZU ZUAN ZUI ZUN ZUO - EI M N DIA CEN NOU
JV QV XV LV NV
""".split()
assert len(SYLLABLES) == 405
SYLLABLES[393] = ""  # number 394 is the empty syllable
NUMBER = {s: i + 1 for i, s in enumerate(SYLLABLES) if s}
# Numbers no cell may hold: LIA, the empty syllable, JV, QV and XV.
NO_CELL = {165, 394, 401, 402, 403}
# Readings a polyphone entry may hold although no syllable number names them.
POLYPHONE_EXTRA = {"FO", "LO", "HNG", "NG", "DEI", "TEI", "GEI", "SHEI", "ZHEI"}

# Cells fixed by hand: (GBK code, syllable number).
FIXED_CELLS = {
    0x8140: 354, 0x8648: 397, 0x8760: 396, 0xB0A1: 1, 0xB3A4: 370, 0xB5C4: 60, 0xB7F1: 85,
    0xBCAA: 92, 0xC1CB: 161, 0xC2CC: 404, 0xC5AE: 405, 0xC7C5: 127, 0xD0D0: 108,
    0xD2AA: 220, 0xD6D0: 376, 0xD6D8: 376, 0xDAC0: 395, 0xE0C5: 76, 0xE0C7: 398,
    0xE1AF: 399, 0xF1F1: 400, 0xFD9B: 356,
}

# Characters with one cell and no polyphone entry whose first kMandarin value is a
# reading people no longer use, so a name holding one could not be found by what a
# user types: the cell takes the reading of the 2013 standard dictionary (kTGHZ2013)
# and of everyday usage instead. 晟 (GBK only, so never a polyphone key) has one cell
# for its two readings and takes SHENG, the one names mostly use, for CHENG.
USUAL_READINGS = {
    0xD6A1: "ZHEN",   # 帧, kMandarin zhèng
    0xF5E7: "PAN",    # 蹒, mán
    0xF4F9: "CHI",    # 豉, shì
    0xF1F8: "GUO",    # 聒, guā
    0xE6D6: "MO",     # 嬷, mā
    0xDCBA: "XIONG",  # 芎, qiōng
    0xEDD8: "ZHOU",   # 碡, dú
    0xDFE9: "MAI",    # 唛, mà
    0xDFB9: "A",      # 吖, yā
    0xEBA2: "BO",     # 擘, bāi
    0xDDCF: "ZU",     # 菹, jū
    0xEAC9: "SHENG",  # 晟, chéng
}
assert not set(USUAL_READINGS) & set(FIXED_CELLS)
FIXED_CELLS.update({code: NUMBER[s] for code, s in USUAL_READINGS.items()})

# Chinese characters that keep no reading (the compatibility ideographs at FD9C-FDA0
# and FE40-FE4F are cleared by code range).
NO_READING = (
    "丆乊乤乥乧乫乬乭乮乯乲乶乺乻乽亽仏仒兙兛兝兞兡兣兺剋勀勊匁厑厼叾哛唜唞唟唨啱啹喐喸喼"
    "嗧嗭嗰嚸囍囕囖坲垈夞夻婩尅屗岃岾巪巼廤徚怾扥扽揼斏旀旕曢曱朑朩朰栍桛梻椧櫷欍歚毜毝"
    "毮洜浌烪焑焽焾燞燶猠猤獤瓧瓩瓰瓱瓸瓼甅畓瘧癷皼硛硳磗祍稥穒佛给縇罖耂聁聓聣膶膸艈艍"
    "茒莻萡蒊蓞藔虄虲蝊螦袰裇襨覅贘踎躼辪這鈪銰鍂鎼鐢閪闏闧霻鞥鞰髟鶑黁")
assert len(NO_READING) == 157

POLYPHONE_KEYS = (
    "丁万且么乐乘乜乾了亟亡亲什仇仔仡价会传伧伯伺似伽佃佚佛佴佼侗侥侧便俊俞俟俩倘偈偻傀六其"
    "兹冒冯凹凿划刨券刹削剡剥剿努劲勒勺匙匹区卒单南卜卡厂厕厦参句叨召叶吁合吓吡否吭吱呆呐"
    "呔呗员呢呱呲呵咀咋和咖咯咱咳咽哗哦哪哼唔唬啁啜喋喏喔喳嗄嗌嗒嗟嗨嗯嘏嘘嘬嘲嘿噌噱嚓嚣"
    "嚼囝囤圈圜圩地圻均坏坻垌埋埔埤堆堕堡塔塞壳大夯夹奇契奘姥娜娩孛孱家宿寻将尉尢尺尾尿屏"
    "属屯屹峒峙峤崴嵌差巷帱幢广底度廑弄弹强彷徊得徵徼忒忪思恁恫恶悝慊慝戆戌戏扁扎扒扛扳折"
    "抹拂拆拓拗拚择括拶拽挝挟挢挲捋掰掴掸掺提搅摩撮攒敦敫数於无暴曝曳曾朝期术朴杉杓枞枸柁"
    "柏柜柞查栅栎栖栝校核桔桧梢棱椎椹楂楷槛槟模橙欹歙殖殷氏氓汤沈沌沓没泊泌泷泺洗派浅浍浒"
    "浚涌涡渑湫湮溃溱溺漯潦澄澹瀑炅炔炮烙烟焘焯熟熨爪牟犍狡率玢珩珲琢町畜番疋疟疸瘕瘥百的"
    "皎盖盛盟省着瞧瞿矜矫石砉砌硌碌磅祢祭禅种秘秤称稽窨笮筠粘粥糁糜系綮繁繇红纤纥约纶给络"
    "绞绨绰综绿缉缏缩缪缲缴翟耙肋育胖胳脉脚脯腊腌膀臂臭般舵色艾芒芘芥芫芾苎苕苣若苹茄茈茜"
    "荑荠荤荥莎莞莨莩菀萆落著葚蓝蓼蔓蔚蕉薄藉藏藓虹虾蚌蚵蛇蛤蛸蛾蜡蝤血行衰袷裨裳褚褪覃见"
    "觉角觜解识诘说读谁调谜谷豁貉贲贾赚趄趵踮蹊蹲车轧转辟还这迫适遗那邪郇都酢酾酿重钥钯钿"
    "铅铊铛铣铤铫铰锗镐镡镦长阏阚阽阿陂陆降陶隗隹隽雀霰露靓革鞘顿颈颉颌颤食饧饺驮骀骠髟鬈"
    "鬲魄鲭鸟鹄鹘麇麽黾鼽齐龈龟")
assert len(POLYPHONE_KEYS) == 560 and len(set(POLYPHONE_KEYS)) == 560

# Polyphone entries fixed by hand, as stored.
FIXED_POLYPHONES = {
    "丁": "DING ZHENG", "万": "MO WAN", "了": "LE LIAO", "乐": "LE YUE", "长": "CHANG ZHANG",
    "重": "CHONG ZHONG", "行": "HANG HENG XING", "单": "CHAN DAN SHAN", "和": "HE HU HUO",
    "着": "ZHAO ZHE ZHUO", "说": "SHUI SHUO YUE", "伽": "GA JIA QIA QIE", "咯": "GE KA LO LUO",
    "哪": "NA NAI NE NEI", "嗯": "N NG", "唔": "N NG WU", "哼": "HENG HNG", "佛": "FO FU",
    "给": "GEI JI", "谁": "SHEI SHUI", "这": "ZHE ZHEI", "得": "DE DEI", "忒": "TE TEI TUI",
    "髟": "BIAO SHAN", "捋": "LV LUO", "龟": "GUI JUN QIU", "侥": "JIA JIAO YAO",
}

# Source fields in the order they are trusted: the modern dictionaries first.
MODERN_FIELDS = ("kMandarin", "kXHC1983", "kTGHZ2013", "kHanyuPinlu")
ALL_FIELDS = MODERN_FIELDS + ("kHanyuPinyin",)


def plain_syllable(reading):
    """A toned reading ("lǚ", "ńg") as the table writes it ("LV", "NG"); "" if empty."""
    decomposed = unicodedata.normalize("NFD", reading.strip().lower())
    out = []
    for ch in decomposed:
        if ch == "\u0308":  # the diaeresis of ü
            if out and out[-1] == "u":
                out[-1] = "v"
            continue
        if unicodedata.combining(ch):
            continue
        if "a" <= ch <= "z":
            out.append(ch)
    text = "".join(out).upper()
    # ü is V only in LV and NV; JU, QU, XU, YU, LUE and NUE take U.
    if text not in ("LV", "NV"):
        text = text.replace("V", "U")
    return text


def field_readings(field, value):
    """The readings of one field value, in the order the field gives them."""
    readings = []
    for part in value.split():
        if field == "kHanyuPinlu":
            part = part.split("(")[0]
        elif ":" in part:
            part = part.split(":", 1)[1]
        for reading in part.split(","):
            reading = plain_syllable(reading)
            if reading and reading not in readings:
                readings.append(reading)
    return readings


def load_unihan():
    fields = {}
    with bz2.open(UNIHAN, "rt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            code, field, value = line.rstrip("\n").split("\t", 2)
            if field in ALL_FIELDS:
                fields.setdefault(int(code[2:], 16), {})[field] = value
    return fields


class Iconv:
    """Code page 936 to UTF-32LE through the C library's iconv."""

    def __init__(self):
        libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        self.libc = libc
        libc.iconv_open.restype = ctypes.c_void_p
        libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        libc.iconv.restype = ctypes.c_size_t
        libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                               ctypes.POINTER(ctypes.c_size_t),
                               ctypes.POINTER(ctypes.c_char_p),
                               ctypes.POINTER(ctypes.c_size_t)]
        self.cd = libc.iconv_open(b"UTF-32LE", b"CP936")
        if self.cd in (None, ctypes.c_void_p(-1).value):
            sys.exit("gen-pinyin: iconv cannot convert from CP936")

    def decode(self, data):
        """The characters of `data`, or None when iconv refuses any of it."""
        self.libc.iconv(self.cd, None, None, None, None)
        inbuf = ctypes.create_string_buffer(data, len(data))
        outbuf = ctypes.create_string_buffer(64)
        inptr = ctypes.c_char_p(ctypes.addressof(inbuf))
        outptr = ctypes.c_char_p(ctypes.addressof(outbuf))
        inleft = ctypes.c_size_t(len(data))
        outleft = ctypes.c_size_t(64)
        r = self.libc.iconv(self.cd, ctypes.byref(inptr), ctypes.byref(inleft),
                            ctypes.byref(outptr), ctypes.byref(outleft))
        if r == ctypes.c_size_t(-1).value or inleft.value:
            return None
        return outbuf.raw[:64 - outleft.value].decode("utf-32-le")


def is_chinese(ch):
    cp = ord(ch)
    return 0x4E00 <= cp <= 0x9FFF or 0x3400 <= cp <= 0x4DBF


def cell_must_be_zero(lead, trail):
    if 0xA1 <= lead <= 0xA9 or lead == 0xFE or trail == 0x7F:
        return True
    if 0xA1 <= lead <= 0xA7 and trail <= 0xA0:
        return True
    if (0xAA <= lead <= 0xAF or 0xF8 <= lead <= 0xFE) and trail >= 0xA1:
        return True
    code = lead << 8 | trail
    return 0xD7FA <= code <= 0xD7FE or 0xFD9C <= code <= 0xFDA0 or 0xFE40 <= code <= 0xFE4F


def main():
    if not os.path.exists(UNIHAN):
        sys.exit("gen-pinyin: %s is missing (apt-get install unicode-data)" % UNIHAN)
    unihan = load_unihan()
    iconv = Iconv()

    def readings_of(ch, fields):
        out = []
        for field in fields:
            value = unihan.get(ord(ch), {}).get(field)
            if value:
                for reading in field_readings(field, value):
                    if reading not in out:
                        out.append(reading)
        return out

    # Polyphone entries first: a polyphone character's cell takes one of its readings.
    polyphones = {}
    for key in POLYPHONE_KEYS:
        if key in FIXED_POLYPHONES:
            polyphones[key] = FIXED_POLYPHONES[key].split()
            continue
        usable = [r for r in readings_of(key, MODERN_FIELDS)
                  if r in NUMBER or r in POLYPHONE_EXTRA]
        if len(usable) < 2:
            for r in readings_of(key, ("kHanyuPinyin",)):
                if (r in NUMBER or r in POLYPHONE_EXTRA) and r not in usable and len(usable) < 2:
                    usable.append(r)
        if not usable:
            sys.exit("gen-pinyin: the source gives %s no reading" % key)
        # Where the source knows only one reading, the entry holds that one alone.
        polyphones[key] = sorted(usable[:4])

    cells = [[0] * 191 for _ in range(126)]
    missing = []
    for lead in range(0x81, 0xFF):
        for trail in range(0x40, 0xFF):
            if cell_must_be_zero(lead, trail):
                continue
            text = iconv.decode(bytes([lead, trail]))
            if not text or len(text) != 1 or not is_chinese(text):
                continue
            if text in NO_READING:
                continue
            candidates = readings_of(text, ALL_FIELDS)
            if text in polyphones:
                # The most common reading the source gives, when the entry holds it.
                own = [r for r in candidates if r in polyphones[text]]
                candidates = own + [r for r in polyphones[text] if r not in own]
            number = 0
            for reading in candidates:
                n = NUMBER.get(reading, 0)
                if n and n not in NO_CELL:
                    number = n
                    break
            if not number:
                missing.append((lead << 8 | trail, text))
            cells[lead - 0x81][trail - 0x40] = number
    for code in USUAL_READINGS:
        text = iconv.decode(bytes([code >> 8, code & 0xFF]))
        if not text or not is_chinese(text) or text in polyphones:
            sys.exit("gen-pinyin: %04X is no single-reading Chinese character" % code)
    for code, number in FIXED_CELLS.items():
        cells[(code >> 8) - 0x81][(code & 0xFF) - 0x40] = number
    if missing:
        for code, text in missing:
            if code not in FIXED_CELLS:
                print("gen-pinyin: no usable reading for %04X %s" % (code, text), file=sys.stderr)
        if any(code not in FIXED_CELLS for code, _ in missing):
            sys.exit(1)

    write(cells, polyphones)


def write(cells, polyphones):
    lines = [
        "// Written by scripts/gen-pinyin.py from the Unicode Han database (Debian's",
        "// unicode-data package, Unicode licence); run that script to change it.",
        "#include \"toolkit/PinyinTables.h\"",
        "",
        "// clang-format off",
        "const int16_t GbkSyllableIndexTable[kGbkLeadCount][kGbkTrailCount] = {",
    ]
    for r, row in enumerate(cells):
        lines.append("  // lead byte %02X" % (0x81 + r))
        lines.append("  {")
        for start in range(0, 191, 16):
            chunk = row[start:start + 16]
            lines.append("    " + ", ".join("%d" % v for v in chunk) + ",")
        lines.append("  },")
    lines.append("};")
    lines.append("")
    lines.append("const PolyphoneEntry PolyphoneTable[kPolyphoneCount] = {")
    for key in sorted(polyphones, key=ord):
        lines.append("  {0x%04X, L\"%s\"},  // %s" % (ord(key), " ".join(polyphones[key]), key))
    lines.append("};")
    lines.append("// clang-format on")
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    print("gen-pinyin: wrote %s" % os.path.relpath(OUT, ROOT))


if __name__ == "__main__":
    main()
