// Contact names like those of an address book, for the benchmarks that convert or
// search names: a surname and one or two given-name characters (polyphones among
// them), one in 20 with "(Sales)" after it, one in 25 ending in a digit. The same
// seed gives the same names. Header-only; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kelbench {

inline std::vector<std::wstring> ContactNames(size_t count, unsigned seed = 12345u) {
  const std::wstring surnames =
      L"王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾"
      L"肖田董袁潘于蒋蔡余杜叶程苏魏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾单";
  const std::wstring given =
      L"伟芳娜秀英敏静丽强磊军洋勇艳杰娟涛明超兰霞平刚桂英华玉萍红娥玲芬"
      L"芳燕彩春菊勤珍贞莉兰凤洁梅琳素云莲真环雪荣爱妹霞香月莺媛艳瑞凡佳"
      L"嘉琼勤珍长乐行重朝和调单曾";
  std::vector<std::wstring> out;
  out.reserve(count);
  auto next = [&seed](size_t range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<size_t>((seed >> 16) % range);
  };
  for (size_t i = 0; i < count; ++i) {
    std::wstring name(1, surnames[next(surnames.size())]);
    name += given[next(given.size())];
    if (next(3) != 0)
      name += given[next(given.size())];
    if (next(20) == 0)
      name += L"(Sales)";
    if (next(25) == 0)
      name += L"2";
    out.push_back(std::move(name));
  }
  return out;
}

}  // namespace kelbench
