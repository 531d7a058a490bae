/*
 * Converts between the day-count DateTime, calendar fields and the TimeStamp form. Every decoder
 * goes through SplitDateTime, which rounds to whole milliseconds. It splits off the day by
 * truncation and takes the time of day as the absolute remainder, so before day 0 the fraction
 * counts away from zero. The encoders, JoinDateTime and TryTimeStampToDateTime apply the same sign
 * rule in reverse. The calendar arithmetic works in days since 1970, shifted by kUnixDateDelta and
 * kDateDelta.
 */
#include "platform/time/date_time.h"

#include <cmath>

namespace plat {

namespace {

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's algorithm).
int64_t DaysFromCivil(int64_t y, int m, int d) {
  // January and February are counted as months of the previous year, so that a leap day falls at
  // the end of the shifted year.
  y -= m <= 2;
  // This floors the era for negative years, which plain integer division would round towards zero.
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  // Gives the day of a year that starts on 1 March: March 1 gives (153*0+2)/5 + 0 = 0.
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // As a check, 1970-01-01 gives y=1969, era=4, yoe=369, doy=306 and doe=135080, and 584388 +
  // 135080 - 719468 = 0.
  return era * 146097 + doe - 719468;
}

CalendarDate CivilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = yoe + era * 400;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  // Adds back the year taken off at the start when the month is January or February.
  return CalendarDate{static_cast<int>(y + (m <= 2)), m, d};
}

}  // namespace

bool IsLeapYear(int year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int DaysInMonth(int year, int month) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12) return 0;
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

bool TryEncodeDate(int year, int month, int day, DateTime& out) {
  if (year < 1 || year > 9999 || month < 1 || month > 12) return false;
  // The day is checked against the month's real length, so 2023-02-29 fails while 2024-02-29
  // passes.
  if (day < 1 || day > DaysInMonth(year, month)) return false;
  // For example, 1970-01-01 gives 0 + 25569 = 25569.0.
  out = static_cast<double>(DaysFromCivil(year, month, day) + kUnixDateDelta);
  return true;
}

bool TryEncodeTime(int hour, int minute, int second, int millisecond, DateTime& out) {
  if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60 ||
      millisecond < 0 || millisecond >= 1000)
    return false;
  const int64_t ms = ((static_cast<int64_t>(hour) * 60 + minute) * 60 + second) * 1000 + millisecond;
  // For example, 06:00 gives 21600000 / 86400000 = 0.25.
  out = static_cast<double>(ms) / static_cast<double>(kMSecsPerDay);
  return true;
}

bool TryEncodeDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                       DateTime& out) {
  DateTime date = 0;
  DateTime time = 0;
  if (!TryEncodeDate(year, month, day, date) || !TryEncodeTime(hour, minute, second, millisecond, time))
    return false;
  // For 29 December 1899 at 06:00, the date is -1.0 and the time 0.25, giving -1.25. For day 0, 30
  // December 1899, the time is added.
  out = date >= 0 ? date + time : date - time;
  return true;
}

DayAndTime SplitDateTime(DateTime value) {
  // Rounded to the millisecond; the date part truncates towards zero and the
  // time part is the absolute remainder, as the day-count form defines it.
  const int64_t total = std::llround(value * static_cast<double>(kMSecsPerDay));
  DayAndTime result;
  // Integer division truncates towards zero. For -1.25, total is -108000000, so days is -1 and the
  // remainder magnitude 21600000 is 06:00.
  result.days_since_epoch = total / kMSecsPerDay;
  // The magnitude unsigned: a value beyond the 64-bit range rounds to the
  // lowest one, which has no positive counterpart.
  const uint64_t magnitude = total < 0 ? 0 - static_cast<uint64_t>(total) : static_cast<uint64_t>(total);
  result.milliseconds = static_cast<int32_t>(magnitude % static_cast<uint64_t>(kMSecsPerDay));
  return result;
}

DateTime JoinDateTime(int64_t days_since_epoch, int32_t milliseconds) {
  const double fraction = static_cast<double>(milliseconds) / static_cast<double>(kMSecsPerDay);
  const double days = static_cast<double>(days_since_epoch);
  // Mirrors the sign rule of SplitDateTime, so that joining a split value restores it to the
  // millisecond.
  return days >= 0 ? days + fraction : days - fraction;
}

int CompareDateTime(DateTime a, DateTime b) {
  // NaN first and equal to itself, as the variants order numbers: the order stays total.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) == std::isnan(b) ? 0 : (std::isnan(a) ? -1 : 1);
  const double day_a = std::trunc(a);
  const double day_b = std::trunc(b);
  if (day_a != day_b) return day_a < day_b ? -1 : 1;
  // Taking the absolute value orders times within a negative day by the clock. For -1.25 and -1.75
  // both days are -1, and 0.25 < 0.75 puts 06:00 first.
  const double time_a = std::fabs(a - day_a);
  const double time_b = std::fabs(b - day_b);
  return time_a < time_b ? -1 : time_a > time_b ? 1 : 0;
}

CalendarDate DecodeDate(DateTime value) {
  // Decoding kZeroDateTime the normal way would give a real date in year 0. The zero date is
  // caught here so it decodes as all zeros.
  if (IsZeroDateTime(value)) return CalendarDate{};
  // Subtracting kUnixDateDelta turns the day count into days since 1970 for CivilFromDays.
  return CivilFromDays(SplitDateTime(value).days_since_epoch - kUnixDateDelta);
}

TimeOfDay DecodeTime(DateTime value) {
  int32_t ms = SplitDateTime(value).milliseconds;
  TimeOfDay t;
  // For example, 21600000 ms gives millisecond 0, second 0, minute 0 and hour 6.
  t.millisecond = ms % 1000;
  ms /= 1000;
  t.second = ms % 60;
  ms /= 60;
  t.minute = ms % 60;
  t.hour = ms / 60;
  return t;
}

int DayOfWeek(DateTime value) {
  // 30 December 1899 was a Saturday (7).
  const int64_t days = SplitDateTime(value).days_since_epoch;
  // Day 0 gives ((-1) % 7 + 7) % 7 = 6, and the result is 7, Saturday. The +7 keeps the result
  // non-negative for days before day 0.
  const int64_t r = ((days - 1) % 7 + 7) % 7;  // 0 = Sunday
  return static_cast<int>(r) + 1;
}

TimeStamp DateTimeToTimeStamp(DateTime value) {
  const DayAndTime split = SplitDateTime(value);
  TimeStamp stamp;
  // Value 0 gives date 693594. kZeroDateTime gives -693594 + 693594 = 0 with time 0, which is the
  // {0, 0} stamp.
  stamp.date = static_cast<int32_t>(split.days_since_epoch + kDateDelta);
  stamp.time = split.milliseconds;
  return stamp;
}

bool TryTimeStampToDateTime(const TimeStamp& stamp, DateTime& out) {
  // The all-zero stamp is accepted before the date > 0 check rejects it.
  if (stamp.date == 0 && stamp.time == 0) {
    out = kZeroDateTime;
    return true;
  }
  if (stamp.time < 0 || stamp.date <= 0) return false;
  const double day = static_cast<double>(stamp.date) - kDateDelta;
  const double fraction = static_cast<double>(stamp.time) / static_cast<double>(kMSecsPerDay);
  out = day >= 0 ? day + fraction : day - fraction;
  return true;
}

double TimeStampToMSecs(const TimeStamp& stamp) {
  // Measures milliseconds from stamp day 0, for example {time 0, date 1} gives 86400000.
  return static_cast<double>(stamp.date) * static_cast<double>(kMSecsPerDay) + stamp.time;
}

bool TryMSecsToTimeStamp(double msecs, TimeStamp& out) {
  // Up to the end of 31 December 9999 (day 3652059).
  if (!(msecs >= 0) || msecs >= 3652060.0 * static_cast<double>(kMSecsPerDay)) return false;
  const int64_t whole = std::llround(msecs);
  out.date = static_cast<int32_t>(whole / kMSecsPerDay);
  out.time = static_cast<int32_t>(whole % kMSecsPerDay);
  // A result below one day, such as 5 ms, lands on date 0 and is refused unless it is exactly 0.
  return out.date > 0 || whole == 0;
}

DateTime ToDateTime(const LocalTime& time) {
  DateTime date = 0;
  DateTime tod = 0;
  // The Try results are ignored. Because the encoders write out only on success, an out-of-range
  // part contributes 0.
  TryEncodeDate(time.year, time.month, time.day, date);
  // The clock's hundredths become milliseconds here, for example 98 becomes 980.
  TryEncodeTime(time.hour, time.minute, time.second, time.hundredths * 10, tod);
  return date + tod;
}

}  // namespace plat
