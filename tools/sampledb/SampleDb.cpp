// Fills a fresh host database with sample data.
//
// Everything is derived from one std::mt19937_64 seeded by the caller. The engine's
// sequence is fixed by the C++ standard, but the standard distributions are not, so
// the few distributions needed are implemented here: the same seed gives the same
// database with any standard library.
//
// Rare cases (null discounts, receipts without a sales flag, lines without a receipt,
// a fourth tax kind...) are placed by position rather than by chance, so that even
// the tiny size is sure to hold a few of each.
#include "SampleDb.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <regex>
#include <stdexcept>
#include <utility>

#include "platform/sql/Sql.h"

namespace sampledb {
namespace {

using std::chrono::days;
using std::chrono::sys_days;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---------------------------------------------------------------------------------------
// Random numbers with distributions of our own.

class Rng {
public:
    explicit Rng(uint64_t seed) : engine_(seed) {}

    // Uniform integer in [lo, hi], without modulo bias.
    int64_t range(int64_t lo, int64_t hi) {
        const uint64_t span = static_cast<uint64_t>(hi - lo) + 1;
        const uint64_t excess = (UINT64_MAX % span + 1) % span;  // 2^64 mod span
        uint64_t x;
        do {
            x = engine_();
        } while (x > UINT64_MAX - excess);
        return lo + static_cast<int64_t>(x % span);
    }
    // Uniform in [0, 1).
    double unit() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    bool chance(double p) { return unit() < p; }
    // `cents` scaled by a random percentage in [lo, hi], rounded to whole cents.
    int64_t percentOf(int64_t cents, int lo, int hi) { return (cents * range(lo, hi) + 50) / 100; }

private:
    std::mt19937_64 engine_;
};

// ---------------------------------------------------------------------------------------
// What each size holds.

struct Plan {
    int tops, mids, minors, products, warehouses;
    sys_days first;
    int dayCount;
    int64_t storeLines;
    int billsMin, billsMax;     // wholesale bills a day
    double returnDayChance;     // chance that a day has wholesale returns
    int returnsMin, returnsMax; // returns on such a day
    // Every n-th product has price changes, assembly records, promotions of each kind.
    int priceChangeStep, assemblyStep, psaleStep, ptsaleStep, pgStep;
    int closedMasterDays;       // days from the first closed in X_DAYPOS_MASTER
    int closedSecondDays;       // ... in X_DAYSPOS_MASTER
    int closedSecondExtra;      // one more day (offset) closed in X_DAYSPOS_MASTER only
    int journalFirst, journalDays;  // days (offsets) already in the reset journal
};

using namespace std::chrono_literals;

Plan planFor(Size size) {
    if (size == Size::Tiny)
        return Plan{3,  10, 31, 100, 3, sys_days{2020y / 10 / 1}, 31, 2000, 0, 3, 0.35, 1, 1,
                    5,  13, 7,  11,  9, 7, 5, 11, 7, 3};
    const Plan large{10, 100, 2000, 20000, 5, sys_days{2020y / 9 / 1}, 60, 1000000, 80, 120, 1.0, 5, 15,
                     10, 40,  20,   30,    25, 30, 28, 34, 30, 3};
    if (size == Size::Large) return large;
    Plan xlarge = large;  // the same lines a day, four times the days
    xlarge.dayCount = 240;
    xlarge.storeLines = 4000000;
    return xlarge;
}

// ---------------------------------------------------------------------------------------
// Names.

struct TopCategory {
    const char* name;
    const char* nouns[10];
};

const TopCategory kTops[] = {
    {"食品", {"洋芋片", "餅乾", "泡麵", "糖果", "巧克力", "堅果", "罐頭", "醬油", "食用油", "白米"}},
    {"飲料", {"礦泉水", "綠茶", "咖啡", "果汁", "牛奶", "汽水", "豆漿", "紅茶", "啤酒", "運動飲料"}},
    {"日用品", {"衛生紙", "牙膏", "洗髮精", "沐浴乳", "洗衣精", "洗碗精", "毛巾", "牙刷", "垃圾袋", "保鮮膜"}},
    {"生鮮", {"蔬菜", "水果", "豬肉", "雞肉", "雞蛋", "海鮮", "豆腐", "牛肉", "魚丸", "菇類"}},
    {"五金", {"螺絲", "鐵釘", "扳手", "鉗子", "鐵鎚", "螺絲起子", "鎖頭", "鉸鏈", "砂紙", "捲尺"}},
    {"建材", {"水泥", "油漆", "磁磚", "木板", "矽利康", "石膏板", "防水漆", "砂石", "鋼筋", "塑膠管"}},
    {"文具", {"原子筆", "筆記本", "膠帶", "剪刀", "釘書機", "資料夾", "便利貼", "修正帶", "鉛筆", "橡皮擦"}},
    {"家電", {"電池", "燈泡", "延長線", "電風扇", "吹風機", "電鍋", "熱水瓶", "吸塵器", "檯燈", "烤麵包機"}},
    {"清潔用品", {"拖把", "掃把", "菜瓜布", "漂白水", "清潔劑", "抹布", "水桶", "玻璃清潔劑", "除霉劑", "馬桶刷"}},
    {"寢具", {"枕頭", "棉被", "床單", "涼被", "毛毯", "床墊", "枕頭套", "蚊帳", "睡袋", "抱枕"}},
};
const char* const kMidWords[] = {"一般", "進口", "精選", "散裝", "禮盒", "家庭號", "有機", "特惠", "業務用", "季節"};
const char* const kBrands[] = {"金禾", "綠野", "晨曦", "福泰", "永康", "和風", "豐年", "山嵐", "青松", "白鷺"};
const char* const kPackings[] = {"100g", "250g", "500g", "1kg", "600ml", "1.5L", "12入", "6入", "大包裝", "隨身包", "家庭號", "經濟包"};
const char* const kStocks[] = {"總倉", "台北門市", "台中門市", "高雄門市", "花蓮門市"};
const char* const kEmptyMinorName = "停售商品";
const char* const kCompanyName = "金禾實業股份有限公司";
const char* const kTaxKinds[] = {"應稅", "免稅", "會員免稅"};
const char* const kOtherTaxKind = "零稅率";

template <class T, size_t N>
constexpr int countOf(const T (&)[N]) { return static_cast<int>(N); }

std::string twoDigits(int n) {
    char b[48];
    std::snprintf(b, sizeof b, "%02d", n);
    return b;
}

// ---------------------------------------------------------------------------------------
// Values as bound.

sql::Date toDate(sys_days d) {
    const std::chrono::year_month_day ymd{d};
    return {static_cast<int>(ymd.year()), static_cast<int>(static_cast<unsigned>(ymd.month())),
            static_cast<int>(static_cast<unsigned>(ymd.day()))};
}
std::string dateText(sys_days d) {
    const sql::Date x = toDate(d);
    char b[48];
    std::snprintf(b, sizeof b, "%04d/%02d/%02d", x.year, x.month, x.day);
    return b;
}
std::string compactDate(sys_days d) {
    const sql::Date x = toDate(d);
    char b[48];
    std::snprintf(b, sizeof b, "%04d%02d%02d", x.year, x.month, x.day);
    return b;
}
sql::Value money(int64_t cents) { return sql::Scaled{cents, 2}; }
sql::Value units(int64_t n) { return sql::Scaled{n * 100, 2}; }
sql::Value integer(int64_t n) { return n; }
sql::Value text(std::string s) { return s; }
sql::Value date(sys_days d) { return toDate(d); }
const sql::Value kNull{};

// ---------------------------------------------------------------------------------------
// A prepared insert of one table. The access layer caches a statement by its text, so it is
// prepared once however many rows follow. With a batch size above 1, rows are sent that many
// at a time through one EXECUTE BLOCK of as many inserts: the big tables then cost a fraction
// of the calls into the client library. Call flush() before the transaction commits.

class Inserter {
public:
    Inserter(sql::Connection& c, std::string table, const std::vector<std::string>& columns, int batch = 1)
        : table_(std::move(table)), columns_(static_cast<int>(columns.size())), batch_(batch), single_(c), block_(c) {
        std::string names, markers;
        for (const auto& column : columns) {
            names += (names.empty() ? "" : ",") + column;
            markers += markers.empty() ? "?" : ",?";
        }
        single_.setText("INSERT INTO " + table_ + " (" + names + ") VALUES (" + markers + ")");
        if (batch_ > 1) block_.setText(blockText(names, columns));
        pending_.reserve(static_cast<size_t>(batch_ * columns_));
    }
    template <class... V>
    void row(V&&... values) {
        static_assert(sizeof...(V) > 0);
        (pending_.emplace_back(std::forward<V>(values)), ...);
        ++rows_;
        if (pending_.size() == static_cast<size_t>(batch_ * columns_)) send(batch_ > 1 ? block_ : single_);
    }
    // Sends the rows still waiting, one statement each.
    void flush() {
        std::vector<sql::Value> rest;
        rest.swap(pending_);
        for (size_t at = 0; at < rest.size(); at += static_cast<size_t>(columns_)) {
            for (int i = 0; i < columns_; ++i) single_.setParam(i, std::move(rest[at + i]));
            single_.execute();
        }
    }
    const std::string& table() const { return table_; }
    int64_t rows() const { return rows_; }

private:
    // Block parameters take the column's own type; the inserts name them :Pn.
    std::string blockText(const std::string& names, const std::vector<std::string>& columns) const {
        std::string params, body;
        for (int r = 0; r < batch_; ++r) {
            std::string values;
            for (int i = 0; i < columns_; ++i) {
                const std::string p = "P" + std::to_string(r * columns_ + i);
                params += (params.empty() ? "" : ", ") + p + " TYPE OF COLUMN " + table_ + "." + columns[i] + " = ?";
                values += (values.empty() ? "" : ", ") + (":" + p);
            }
            body += "INSERT INTO " + table_ + " (" + names + ") VALUES (" + values + ");\n";
        }
        return "EXECUTE BLOCK (" + params + ")\nAS BEGIN\n" + body + "END";
    }
    void send(sql::Query& q) {
        for (size_t i = 0; i < pending_.size(); ++i) q.setParam(static_cast<int>(i), std::move(pending_[i]));
        pending_.clear();
        q.execute();
    }

    std::string table_;
    int columns_;
    int batch_;
    sql::Query single_, block_;
    std::vector<sql::Value> pending_;
    int64_t rows_ = 0;
};

// ---------------------------------------------------------------------------------------
// The load.

struct Minor {
    std::string id;
    int top = 0;
    std::string noun;
};
struct Product {
    std::string id;
    int minor = 0;
    int64_t price = 0, cost = 0;  // cents
};

class Loader {
public:
    Loader(sql::Connection& c, const Plan& plan, uint64_t seed) : c_(c), plan_(plan), rng_(seed) {}

    void run(BuildReport& report) {
        stockItems();
        pubParam();
        categories();
        products();
        priceChanges();
        assemblies();
        promotions();
        storeSales();
        wholesale();
        closings();
        journal();
        for (auto* t : tables_) {
            t->flush();
            report.counts.push_back({t->table(), t->rows()});
            report.totalRows += t->rows();
        }
    }

private:
    sys_days day(int offset) const { return plan_.first + days{offset}; }
    sys_days last() const { return day(plan_.dayCount - 1); }
    std::string stockId(int i) const { return twoDigits(i + 1); }
    const Product& anyProduct() { return products_[rng_.range(0, plan_.products - 1)]; }

    void stockItems() {
        for (int i = 0; i < plan_.warehouses; ++i) stock_.row(text(stockId(i)), text(kStocks[i]));
    }

    void pubParam() {
        pubParam_.row(text("0.05"), text(kCompanyName), text("Y"), text("1"), text("0"));
    }

    // Ids nest: top "01", middle "0102", minor "010203". The last minor category has no
    // products, so it shows in a report only when categories without figures are listed.
    // Every text is one that Big5 holds (the middle dot is U+00B7), so a BIG_5 database can
    // hold the same rows.
    void categories() {
        std::vector<std::string> midIds;
        std::vector<int> midsInTop(plan_.tops, 0), minorsInTop(plan_.tops, 0), minorsInMid(plan_.mids, 0);
        for (int t = 0; t < plan_.tops; ++t) top_.row(text(twoDigits(t + 1)), text(kTops[t].name));
        for (int m = 0; m < plan_.mids; ++m) {
            const int t = m % plan_.tops;
            const int k = midsInTop[t]++;
            std::string name = std::string(kTops[t].name) + "·" + kMidWords[k % countOf(kMidWords)];
            if (k >= countOf(kMidWords)) name += std::to_string(k / countOf(kMidWords) + 1);
            midIds.push_back(twoDigits(t + 1) + twoDigits(k + 1));
            mid_.row(text(twoDigits(t + 1)), text(midIds.back()), text(name));
        }
        for (int j = 0; j < plan_.minors; ++j) {
            const int m = j % plan_.mids;
            const int t = m % plan_.tops;
            const int k = minorsInTop[t]++;
            Minor minor{midIds[m] + twoDigits(++minorsInMid[m]), t, kTops[t].nouns[k % 10]};
            std::string name = minor.noun;
            if (k >= 10) name += "（" + std::to_string(k / 10 + 1) + "）";
            if (j == plan_.minors - 1) name = kEmptyMinorName;
            minor_.row(text(midIds[m]), text(minor.id), text(name), defaultProfit(j));
            minors_.push_back(std::move(minor));
        }
    }

    // Null, 0 and 100 (which the cost estimate leaves alone) besides ordinary percentages.
    sql::Value defaultProfit(int j) {
        switch (j % 17) {
            case 3: return kNull;
            case 8: return money(0);
            case 12: return money(10000);
            default: return money(rng_.range(30, 70) * 50);  // 15.00 .. 35.00
        }
    }

    void products() {
        const int withProducts = plan_.minors - 1;
        for (int k = 0; k < plan_.products; ++k) {
            Product p;
            char id[32];
            std::snprintf(id, sizeof id, "471%09d", k + 1);
            p.id = id;
            p.minor = k % withProducts;
            p.price = (rng_.range(1, 90) * 10 - 1) * 100;  // 9 .. 899 dollars
            p.cost = rng_.percentOf(p.price, 55, 85);
            const std::string name = std::string(kBrands[rng_.range(0, countOf(kBrands) - 1)]) +
                                     minors_[p.minor].noun + " " +
                                     kPackings[rng_.range(0, countOf(kPackings) - 1)];
            product_.row(text(p.id), text(name), text(minors_[p.minor].id), money(p.cost), money(p.price));
            products_.push_back(std::move(p));
        }
    }

    // Changes before, inside and after the date range. A few record no cost before the
    // change (null O_STD_COST), one no cost after it (null N_STD_COST).
    void priceChanges() {
        int c = 0;
        for (int k = 0; k < plan_.products; k += plan_.priceChangeStep, ++c) {
            const Product& p = products_[k];
            std::vector<sys_days> dates;
            if (c % 3 != 2) dates.push_back(plan_.first - days{rng_.range(5, 60)});
            if (c % 2 == 0) dates.push_back(day(static_cast<int>(rng_.range(0, plan_.dayCount - 1))));
            if (c % 3 != 0) dates.push_back(last() + days{rng_.range(1, 60)});
            int64_t before = rng_.percentOf(p.cost, 90, 105);
            for (size_t i = 0; i < dates.size(); ++i) {
                const int64_t after = rng_.percentOf(before, 92, 110);
                const bool nullBefore = i == 0 && c % 7 == 3 && c < 50;
                const bool nullAfter = c == 4 && i == 1;
                chgPrice_.row(text(p.id), date(dates[i]), nullBefore ? kNull : money(before),
                              nullAfter ? kNull : money(after));
                before = after;
            }
        }
    }

    // Assembled products: up to three records before or inside the range; one record
    // carries no cost, which the cost reset leaves out.
    void assemblies() {
        int c = 0;
        for (int k = 1; k < plan_.products; k += plan_.assemblyStep, ++c) {
            const Product& p = products_[k];
            const int records = static_cast<int>(rng_.range(1, 3));
            for (int i = 0; i < records; ++i) {
                const sys_days when = plan_.first + days{rng_.range(-20, plan_.dayCount - 1)};
                const int64_t cost = (c == 2 && i == 0) ? 0 : rng_.percentOf(p.cost, 95, 120);
                assembly_.row(text(p.id), date(when), money(cost));
            }
        }
    }

    struct Period {
        sys_days from, to;
    };
    Period promotionPeriod() {
        const sys_days from = plan_.first + days{rng_.range(-10, plan_.dayCount - 1)};
        return {from, from + days{rng_.range(3, 14)}};
    }

    // All three kinds; buy-X-get-Y lines (BUY_G <> 0) among the first two, one of them
    // with no promotion cost. Some products get a second, overlapping promotion.
    void promotions() {
        int c = 0;
        for (int k = 2; k < plan_.products; k += plan_.psaleStep, ++c) {
            const Product& p = products_[k];
            const int lines = c % 5 == 0 ? 2 : 1;
            for (int i = 0; i < lines; ++i) {
                const Period when = promotionPeriod();
                int64_t cost = rng_.percentOf(p.cost, 70, 90);
                int64_t buy = 0, give = 0;
                if (c % 4 == 1) buy = 2, give = 1;
                if (c % 4 == 3) buy = 3, give = 1;
                if (c == 6 && i == 0) buy = 2, give = 1, cost = 0;
                psale_.row(text(p.id), money(cost), date(when.from), date(when.to), integer(buy), integer(give));
            }
        }
        c = 0;
        for (int k = 3; k < plan_.products; k += plan_.ptsaleStep, ++c) {
            const Product& p = products_[k];
            const Period when = promotionPeriod();
            // The time limits and the promotion days usually agree; some differ.
            const Period promo = c % 3 == 0 ? Period{when.from + days{1}, when.to + days{2}} : when;
            const bool buyGet = c % 3 == 1;
            ptsale_.row(text(p.id), money(rng_.percentOf(p.cost, 70, 90)), date(when.from), date(when.to),
                        date(promo.from), date(promo.to), integer(buyGet ? 2 : 0), integer(buyGet ? 1 : 0));
        }
        for (int k = 4; k < plan_.products; k += plan_.pgStep) {
            const Product& p = products_[k];
            const Period when = promotionPeriod();
            pgPromo_.row(text(p.id), money(rng_.percentOf(p.cost, 75, 92)), date(when.from), date(when.to));
        }
    }

    struct Line {
        const Product* product;
        int64_t qty, amt, share, ttt, freeTax, avgCost;
        bool nullShare;
        const char* taxKind;
    };

    Line storeLine() {
        const int64_t index = lineIndex_++;
        const Product& p = anyProduct();
        Line l{&p, 0, 0, 0, 0, 0, 0, index % 400 == 199, kTaxKinds[0]};
        l.qty = rng_.chance(0.8) ? rng_.range(1, 3) : rng_.range(4, 12);
        l.amt = l.qty * p.price;
        if (rng_.chance(0.15)) l.share = rng_.percentOf(l.amt, 5, 20) / 100 * 100;
        if (rng_.chance(0.05)) l.ttt = rng_.range(1, std::max<int64_t>(1, l.amt / 1000)) * 100;
        const double kind = rng_.unit();
        if (index % 150 == 77)
            l.taxKind = kOtherTaxKind;
        else if (kind >= 0.88)
            l.taxKind = kTaxKinds[2];
        else if (kind >= 0.74)
            l.taxKind = kTaxKinds[1];
        // A taxable line may carry a tax-free part (a deposit), per unit.
        if (l.taxKind == kTaxKinds[0] && rng_.chance(0.06)) l.freeTax = std::max<int64_t>(100, p.price / 1000 * 100);
        l.avgCost = rng_.percentOf(p.cost, 95, 105);
        return l;
    }

    // Receipts of 1 to 9 lines. A few receipts have neither sales flag, and for a few the
    // receipt row is missing, so their lines have no receipt.
    void storeSales() {
        dayTotals_.assign(plan_.dayCount, 0);
        int64_t receiptIndex = 0;
        for (int d = 0; d < plan_.dayCount; ++d) {
            int64_t quota = plan_.storeLines / plan_.dayCount + (d < plan_.storeLines % plan_.dayCount ? 1 : 0);
            std::vector<int> seq(plan_.warehouses, 0);
            const std::string when = compactDate(day(d));
            while (quota > 0) {
                const int64_t r = receiptIndex++;
                const int stock = static_cast<int>(rng_.range(0, plan_.warehouses - 1));
                char no[64];
                std::snprintf(no, sizeof no, "%s%s%05d", stockId(stock).c_str(), when.c_str(), ++seq[stock]);
                const int64_t count = std::min<int64_t>(rng_.range(1, 9), quota);
                quota -= count;
                int64_t total = 0;
                for (int64_t i = 0; i < count; ++i) {
                    const Line l = storeLine();
                    const int64_t net = l.amt - (l.nullShare ? 0 : l.share) - l.ttt;
                    total += net;
                    posSub_.row(date(day(d)), text(no), text(l.product->id), text(minors_[l.product->minor].id),
                                text(stockId(stock)), text(l.taxKind), units(l.qty), money(l.amt),
                                l.nullShare ? kNull : money(l.share), money(l.ttt), money(l.freeTax),
                                money(l.product->cost), money(l.avgCost));
                }
                dayTotals_[d] += total;
                if (r % 97 == 13) continue;  // lines without a receipt
                receipt(day(d), no, stock, r, total);
            }
        }
    }

    void receipt(sys_days when, const char* no, int stock, int64_t r, int64_t total) {
        sql::Value manSale = text(rng_.chance(0.8) ? "N" : "Y");
        if (r % 50 == 7) manSale = kNull;
        if (r % 50 == 23) manSale = text("X");
        const bool card = rng_.chance(0.25);
        // Every twentieth receipt is paid partly with a gift voucher; every eighth carries a
        // health levy (tobacco) of 20.
        const int64_t voucher = r % 20 == 3 ? (r % 60 == 3 ? 50000 : 10000) : 0;
        const int64_t levy = r % 8 == 5 ? 2000 : 0;
        posMaster_.row(date(when), text(no), text(stockId(stock)), manSale, money(card ? 0 : total),
                       units(total / 10000), text(card ? "Y" : "N"), money(voucher), money(levy));
    }

    // Wholesale bills (mostly from the main warehouse) and returns, with quantities given
    // on top; a few lines leave the given quantity null.
    void wholesale() {
        int64_t lineIndex = 0;
        for (int d = 0; d < plan_.dayCount; ++d) {
            const std::string when = compactDate(day(d));
            const int bills = static_cast<int>(rng_.range(plan_.billsMin, plan_.billsMax));
            for (int b = 0; b < bills; ++b) {
                const std::string id = "SA" + when + fourDigits(b + 1);
                const std::string stock = stockId(rng_.chance(0.7) ? 0 : static_cast<int>(rng_.range(0, plan_.warehouses - 1)));
                salMaster_.row(text(id), date(day(d)), text(stock));
                const int lines = static_cast<int>(rng_.range(1, 8));
                for (int i = 0; i < lines; ++i) {
                    const Product& p = anyProduct();
                    const int64_t qty = rng_.range(5, 60);
                    sql::Value give = units(rng_.chance(0.2) ? rng_.range(1, qty / 5 + 1) : 0);
                    if (lineIndex++ % 40 == 11) give = kNull;
                    wholesaleLine(salSub_, id, p, stock, day(d), qty, give);
                }
            }
            if (!rng_.chance(plan_.returnDayChance)) continue;
            const int returns = static_cast<int>(rng_.range(plan_.returnsMin, plan_.returnsMax));
            for (int b = 0; b < returns; ++b) {
                const std::string id = "SB" + when + fourDigits(b + 1);
                const std::string stock = stockId(static_cast<int>(rng_.range(0, plan_.warehouses - 1)));
                salbkMaster_.row(text(id), date(day(d)), text(stock));
                const int lines = static_cast<int>(rng_.range(1, 4));
                for (int i = 0; i < lines; ++i) {
                    const Product& p = anyProduct();
                    wholesaleLine(salbkSub_, id, p, stock, day(d), rng_.range(1, 10), units(rng_.chance(0.1) ? 1 : 0));
                }
            }
        }
    }

    void wholesaleLine(Inserter& table, const std::string& bill, const Product& p, const std::string& stock,
                       sys_days when, int64_t qty, const sql::Value& give) {
        const int64_t amt = rng_.percentOf(qty * p.price, 80, 95) / 100 * 100;
        table.row(text(bill), text(p.id), text(minors_[p.minor].id), text(stock), date(when), money(amt),
                  units(qty), give, money(p.cost), money(rng_.percentOf(p.cost, 95, 105)));
    }

    static std::string fourDigits(int n) {
        char b[48];
        std::snprintf(b, sizeof b, "%04d", n);
        return b;
    }

    // The first days are closed in both tables; the second table closes a few days fewer
    // and one day more, so each table has days the other does not.
    void closings() {
        for (int d = 0; d < plan_.closedMasterDays; ++d) closeMaster_.row(date(day(d)), money(dayTotals_[d]));
        for (int d = 0; d < plan_.closedSecondDays; ++d) closeSecond_.row(date(day(d)), money(dayTotals_[d]));
        closeSecond_.row(date(day(plan_.closedSecondExtra)), money(dayTotals_[plan_.closedSecondExtra]));
    }

    // Days that an earlier cost reset did, in the journal's former layout (CHG_DTAE).
    void journal() {
        const std::string written = dateText(day(plan_.journalFirst + plan_.journalDays));
        for (int d = plan_.journalFirst; d < plan_.journalFirst + plan_.journalDays; ++d)
            journal_.row(date(day(d)), text(written));
    }

    sql::Connection& c_;
    const Plan& plan_;
    Rng rng_;
    std::vector<Minor> minors_;
    std::vector<Product> products_;
    std::vector<int64_t> dayTotals_;
    int64_t lineIndex_ = 0;

    Inserter stock_{c_, "STOCK_ITEM", {"STOCK_ID", "STOCK_NAME"}};
    Inserter pubParam_{c_, "PUB_PARAM", {"TAX_SAL", "REP_TITLE", "COST_YN", "PSALE_COST", "COST_KIND"}};
    Inserter top_{c_, "PROD_TOPITEM", {"TOP_ITEMID", "TOP_ITEMNAME"}};
    Inserter mid_{c_, "PROD_HIITEM", {"TOP_ITEMID", "PD_GRPID", "PD_GRPNAME"}};
    Inserter minor_{c_, "PROD_ITEM", {"PD_GRPID", "PD_ITEMID", "PD_ITEMNAME", "DEF_PROFIT"}};
    Inserter product_{c_, "PRODUCT", {"PROD_ID", "PROD_NAME", "PD_ITEMID", "STD_COST", "PRICE"}};
    Inserter chgPrice_{c_, "CHGPRICE_SUB", {"PROD_ID", "CHGPRICE_DATE", "O_STD_COST", "N_STD_COST"}};
    Inserter assembly_{c_, "ASMPROD_TARSUB", {"PROD_ID", "BILL_DATE", "STD_COST"}};
    Inserter psale_{c_, "PSALE_SUB", {"PROD_ID", "NEW_COST", "PINI_DATE", "PEND_DATE", "BUY_Q", "BUY_G"}};
    Inserter ptsale_{c_, "PTSALE_SUB",
                     {"PROD_ID", "NEW_COST", "INI_DATE", "END_DATE", "PINI_DATE", "PEND_DATE", "BUY_Q", "BUY_G"}};
    Inserter pgPromo_{c_, "PGPROMOTION_SUB", {"PROD_ID", "STD_COST", "PINI_DATE", "PEND_DATE"}};
    Inserter posMaster_{c_, "POS_MASTER",
                        {"SAL_DATE", "SAL_NO", "STOCK_ID", "MAN_SALE", "C_AMT", "C_POINT", "CR_FLAG", "GIVE", "THEA_AMT"},
                        kBatch};
    Inserter posSub_{c_, "POS_SUB",
                     {"SAL_DATE", "SAL_NO", "PROD_ID", "PD_ITEMID", "STOCK_ID", "TAX_KIND", "SAL_QTY", "AMT",
                      "DIS_SHARE", "TTT_SHARE", "FREE_TAX", "STD_COST", "AVG_COST"},
                     kBatch};
    Inserter salMaster_{c_, "SAL_MASTER", {"MASTERBILLID", "BILL_DATE", "STOCK_ID"}};
    Inserter salbkMaster_{c_, "SALBK_MASTER", {"MASTERBILLID", "BILL_DATE", "STOCK_ID"}};
    Inserter salSub_{c_, "SAL_SUB", kWholesaleColumns};
    Inserter salbkSub_{c_, "SALBK_SUB", kWholesaleColumns};
    Inserter closeMaster_{c_, "X_DAYPOS_MASTER", {"SAL_DATE", "CLOSE_AMT"}};
    Inserter closeSecond_{c_, "X_DAYSPOS_MASTER", {"SAL_DATE", "CLOSE_AMT"}};
    Inserter journal_{c_, "X_DAYPOS_TEMP", {"SAL_DATE", "CHG_DTAE"}};

    static constexpr int kBatch = 20;  // rows per EXECUTE BLOCK for the store tables
    static inline const std::vector<std::string> kWholesaleColumns = {
        "MASTERBILLID", "PROD_ID", "PD_ITEMID", "STOCK_ID", "BILL_DATE", "AMT", "QTY", "GIVE_QTY", "STD_COST", "AVG_COST"};

    // The order in which the counts are reported.
    const std::vector<Inserter*> tables_ = {
        &stock_,  &pubParam_, &top_,      &mid_,       &minor_,       &product_,    &chgPrice_,
        &assembly_, &psale_,  &ptsale_,   &pgPromo_,   &posMaster_,   &posSub_,     &salMaster_,
        &salSub_, &salbkMaster_, &salbkSub_, &closeMaster_, &closeSecond_, &journal_};
};

// The journal table in the layout it had before CHG_DATE: the dialog's upgrade then has a
// former column to copy and drop.
void formerJournalLayout(sql::Connection& c) {
    c.execute("DROP TABLE X_DAYPOS_TEMP");
    c.execute("CREATE TABLE X_DAYPOS_TEMP (SAL_DATE DATE, CHG_DTAE VARCHAR(20))");
}

void setIndexStatistics(sql::Connection& c) {
    sql::Query q(c);
    q.setText("SELECT TRIM(RDB$INDEX_NAME) FROM RDB$INDICES WHERE COALESCE(RDB$SYSTEM_FLAG, 0) = 0 ORDER BY 1");
    q.open();
    std::vector<std::string> names;
    for (; !q.eof(); q.next()) names.push_back(q.text(0));
    q.close();
    for (const auto& name : names) c.execute("SET STATISTICS INDEX " + name);
}

bool isUnicode(const std::string& set) { return set == "UTF8" || set == "UNICODE_FSS"; }

// A NONE column counts bytes, not characters: filled through a Unicode connection, its texts
// take up to four bytes a character, so every VARCHAR(n) of the schema becomes VARCHAR(4n).
std::string widenedForBytes(const std::string& script) {
    static const std::regex varchar(R"(VARCHAR\((\d+)\))");
    std::string out;
    auto last = script.cbegin();
    for (std::sregex_iterator it(script.begin(), script.end(), varchar), end; it != end; ++it) {
        out.append(last, script.cbegin() + it->position());
        out += "VARCHAR(" + std::to_string(4 * std::stoi((*it)[1].str())) + ")";
        last = script.cbegin() + it->position() + it->length();
    }
    out.append(last, script.cend());
    return out;
}

void fill(const std::string& file, Size size, uint64_t seed, const SchemaScripts& schema, const Charsets& charsets,
          BuildReport& report) {
    sql::ConnectParams params;
    params.database = file;
    params.user = "SYSDBA";
    params.charset = charsets.client;
    sql::Connection c(params);

    auto start = Clock::now();
    const bool bytesCounted = charsets.database == "NONE" && isUnicode(charsets.client);
    sql::runScript(c, bytesCounted ? widenedForBytes(schema.tables) : schema.tables);
    formerJournalLayout(c);
    report.schemaSeconds = secondsSince(start);

    start = Clock::now();
    const Plan plan = planFor(size);
    {
        sql::Transaction tx(c);
        Loader loader(c, plan, seed);
        loader.run(report);
        tx.commit();
    }
    c.releasePrepared();
    report.loadSeconds = secondsSince(start);

    start = Clock::now();
    sql::runScript(c, schema.indexes);
    setIndexStatistics(c);
    report.indexSeconds = secondsSince(start);
    c.close();
}

}  // namespace

const char* sizeName(Size size) {
    switch (size) {
        case Size::Tiny: return "tiny";
        case Size::Large: return "large";
        case Size::XLarge: return "xlarge";
    }
    return "?";
}

BuildReport build(const std::string& file, Size size, uint64_t seed, const SchemaScripts& schema,
                  const Charsets& charsets) {
    const auto start = Clock::now();
    if (std::filesystem::exists(file)) throw std::runtime_error(file + " already exists; it is left as it is");

    BuildReport report;
    // Synchronous writes stay on, as for any database a user keeps. The large load runs
    // in one transaction, where they cost little.
    report.forcedWrites = true;
    sql::ConnectParams params;
    params.database = file;
    params.user = "SYSDBA";
    sql::createDatabase(params, report.forcedWrites, 8192, charsets.database);
    try {
        fill(file, size, seed, schema, charsets, report);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        throw;
    }
    report.totalSeconds = secondsSince(start);
    return report;
}

}  // namespace sampledb
