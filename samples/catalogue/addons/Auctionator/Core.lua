-- Auctionator: sample add-on of the Veltro catalogue.
local addonName, ns = ...
AuctionatorDB = AuctionatorDB or {}
local frame = CreateFrame("Frame")
frame:RegisterEvent("PLAYER_LOGIN")
frame:SetScript("OnEvent", function() print("Auctionator loaded") end)
